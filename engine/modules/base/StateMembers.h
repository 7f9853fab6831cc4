#pragma once

#include "platform/PicoJson.h"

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
    AnyKind = SwitchKind | NumberKind | TextKind | ListKind | ObjectKind | NullKind
};

/** The kind of a value. */
unsigned stateKindOf(const picojson::value& value);

/** How a message says what was expected instead: "a number expected". */
const char* expectedStateKinds(unsigned kinds);

// What a module reads of a state besides what it writes of itself, and what a state
// must give it: the state as given is compared with what the module writes once it
// took it, so a member it writes answers for itself, and only these are listed, by the
// module that reads them. Where a member stands: "" among the module's own members,
// "pluginSettings" in its settings, or the key of a list (such as "links") for each of
// its entries.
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
    StateMembers& namesModule(const char* key, const char* within = "");

    /** The member listed for key where it stands; null when none is. */
    const Member* find(const std::string& within, const std::string& key) const;
    /** The older key read in place of key where it stands; null when none is. */
    const Member* olderKeyOf(const std::string& within, const std::string& key) const;
    /** Every member listed. */
    const std::vector<Member>& all() const noexcept { return members; }

private:
    std::vector<Member> members;
};

} // namespace Znt
