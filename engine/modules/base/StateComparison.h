#pragma once

#include "engine/modules/base/StateMembers.h"
#include "platform/PicoJson.h"

#include <string>

namespace Znt {

class InstrumentContext;
class ZntPlugin;

// A state as it was given beside what the engine writes of itself once it took it:
// each member the engine did not take is named to the instrument (reportUnusableMember),
// wherever it stands: a member no module has, one of another kind than the module
// writes (or reads, StateMembers), an entry of an array of another kind than its
// entries, a member that names nothing (a module, a parameter, an output, a polarity or
// a mode the engine does not have), a link or a clone that did not take. Only what was
// given is looked at: a member left out stays at its default, and a value taken into
// its range is taken. An entry of a module list that made no module was named by its
// rack when it left it out; one made from it is compared with what it writes, through
// the live module of its uid, so that each module answers for its own members.
//
// The written list is indexed once by uid (and a list of links by target), so that the
// comparison grows with the size of the state.
//
// UI thread, once the whole state is taken: links are made last.
class StateComparison
{
public:
    explicit StateComparison(InstrumentContext& instrument);

    /** module took given, and writes written of itself now. */
    void compareModule(ZntPlugin& module, const picojson::value& given, const picojson::value& written);

    /**
     * A module list as given (an array, or an effects rack's object holding one as "a")
     * beside the list its rack writes now; where says whose list it is (" of the
     * module \"Chain\"", empty for the instrument's own).
     */
    void compareModuleList(const picojson::value& given, const picojson::value& written, const std::string& where);

    /**
     * A module list of an older layout whose modules now stand elsewhere (an older
     * instrument's FX buses): each entry beside what the live module of its uid writes;
     * list is how a message names the list itself ("entry 1 of \"fxBuses\"").
     */
    void compareModulesOf(const picojson::value& given, const std::string& list);

    /** True when both values are module lists (their entries name a module "path"). */
    static bool areModuleLists(const picojson::value& given, const picojson::value& written);

private:
    // The members of object given beside those of written: within says where they stand
    // (StateMembers), where how a message names what holds them (" of the module \"G\"").
    void compareMembers(const picojson::value& given, const picojson::value& written, const StateMembers& members,
                        const std::string& within, const std::string& where, const std::string& owner);
    // One member of both, of a kind it may take.
    void compareMember(const std::string& key, const picojson::value& given, const picojson::value& written,
                       const StateMembers& members, const std::string& within, const std::string& where,
                       const std::string& owner);
    // The entries of list key (objects, such as links) beside those written.
    void compareEntries(const std::string& key, const picojson::value& given, const picojson::value& written,
                        const StateMembers& members, const std::string& where, const std::string& owner);
    // The entries of list key that are no objects (numbers, texts) beside those written: each of a kind its entries
    // take.
    void compareValues(const std::string& key, const picojson::array& given, const picojson::array& written,
                       const StateMembers::Member* listed, const std::string& where);
    // Why value of member key, listed as naming something by its index, names nothing; empty when it names something.
    // entry is the object that holds it, within where it stands.
    std::string indexDamage(const StateMembers::Member& listed, const picojson::value& value,
                            const picojson::value& entry, const StateMembers& members, const std::string& within) const;
    // Names each member of entry that names nothing by its index; true when one does.
    bool reportIndexDamage(const picojson::value& entry, const StateMembers& members, const std::string& within,
                           const std::string& where);
    // The members an entry must give (StateMembers::require).
    void checkRequired(const picojson::value& entry, const StateMembers& members, const std::string& within,
                       const std::string& where);

    void report(const std::string& what);
    void reportMember(const std::string& key, const std::string& where, const std::string& why);
    // The live module whose state written is; null when it is none.
    ZntPlugin* moduleWriting(const picojson::value& written) const;
    ZntPlugin* moduleOf(const std::string& uid) const;

    InstrumentContext& instrument;
};

} // namespace Znt
