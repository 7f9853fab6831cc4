#pragma once

#include "platform/PicoJson.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Znt {

// The kinds of JSON value a member of a state may hold, as bits.
enum StateKind : unsigned
{
    SwitchKind = 1,
    NumberKind = 2,
    TextKind = 4,
    ListKind = 8,
    ObjectKind = 16,
    NullKind = 32,
    AnyKind = SwitchKind | NumberKind | TextKind | ListKind | ObjectKind | NullKind,
    /** A number without a fraction as the JSON text writes it (an index, a MIDI note): of no value's kind alone. */
    WholeNumberKind = 64
};

/** The kind of a value. */
unsigned stateKindOf(const picojson::value& value);

/** True when value is of one of kinds (WholeNumberKind: a JSON integer). */
bool isOfStateKinds(const picojson::value& value, unsigned kinds);

/** How a message says what was expected instead: "a number expected". */
const char* expectedStateKinds(unsigned kinds);

// What a module reads of a state besides what it writes of itself, and what a state
// must give it: the state as given is compared with what the module writes once it
// took it, so a member it writes answers for itself, and only these are listed, by the
// module that reads them. Where a member stands: "" among the module's own members,
// "pluginSettings" in its settings, or the key of a list (such as "links") for each of
// its entries. A member that names something (another module by its uid, a parameter,
// an output, a polarity or a mode by its index) is listed with what it names, so that
// one that names nothing is damage even when the module writes it back as given.
class StateMembers
{
public:
    // One listed member.
    struct Member
    {
        std::string within;
        std::string key;
        unsigned kinds = AnyKind;
        std::string standsFor; ///< the member an older key is read in place of
        bool required = false;
        bool namesModule = false; ///< a text that names another module by its uid
        bool namesIndex = false;  ///< a whole number that names one of something by its index
        std::int64_t lowest = 0;  ///< the indices named, when no other member names whose they are
        std::int64_t highest = -1;
        std::string what;                 ///< what it names ("polarity")
        std::string parameterOf;          ///< the member naming the module whose parameter it names
        std::optional<std::int64_t> none; ///< a value that names nothing on purpose
        unsigned entryKinds = 0;          ///< for a list: the kinds its entries must be of (0: as written)
    };

    /** key may be given with a value of these kinds though the module does not write it back (or only at times). */
    StateMembers& read(const char* key, unsigned kinds, const char* within = "");
    /** An older states' key, read in place of the written member newer (an entry naming its target by it aligns by it).
     */
    StateMembers& readInPlaceOf(const char* older, const char* newer, unsigned kinds, const char* within);
    /** key (or an older key read in place of it) must be given in each entry of within: without it the entry is damage.
     */
    StateMembers& require(const char* key, const char* within);

    /**
     * key, a text, names another module of the instrument by its uid (a source, a bus, an
     * envelope): a uid no module has is damage, as a link's target is.
     */
    StateMembers& namesModule(const std::string& key, const std::string& within = "");

    /**
     * key, a whole number, names one of the what (a polarity, a mode, an output of the
     * module) by an index from lowest to highest: any other value names nothing and is damage.
     */
    StateMembers& namesOneOf(const std::string& key, std::int64_t lowest, std::int64_t highest, std::string what,
                             const std::string& within = "");

    /**
     * key, a whole number, names a parameter of the module that moduleKey (a uid beside it)
     * names: one the module does not have is damage; none, when given, names no parameter
     * on purpose.
     */
    StateMembers& namesParameter(const std::string& key, const std::string& moduleKey, const std::string& within = "",
                                 std::optional<std::int64_t> none = std::nullopt);

    /** The entries of the list key must be of these kinds (a module that keeps them as given cannot say). */
    StateMembers& holds(const std::string& key, unsigned entryKinds, const std::string& within = "");

    /** The member listed for key where it stands; null when none is. */
    const Member* find(const std::string& within, const std::string& key) const;
    /** The older key read in place of key where it stands; null when none is. */
    const Member* olderKeyOf(const std::string& within, const std::string& key) const;
    /** Every member listed. */
    const std::vector<Member>& all() const noexcept { return members; }

private:
    // The member listed for key where it stands, made of kinds when none is.
    Member& listed(const std::string& key, unsigned kinds, const std::string& within);

    std::vector<Member> members;
};

} // namespace Znt
