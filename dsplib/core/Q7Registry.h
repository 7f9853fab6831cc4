#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsplib/core/kxDSP.h"

namespace Fenn::Q7M {

/**
    The library's DSP types by name: every effect, instrument and MIDI processor of the
    library, and the part node "Q7Part", as one table of rows {name, creator, kind}. A
    patch stores each part as a type name ("Chorus", "FM6") and makes its DSP here.

    The 128 names and kinds are fixed and written on the first use of the table. A row's
    creator is filled by the library that builds the class, through registerDSP with
    create<X>; until then the name is known (kindOf answers its kind) but makes nothing.

    Threads: registration is not locked. The libraries register their classes on one
    thread before any patch is loaded; afterwards the table is only read.
*/
class Q7Registry
{
public:
    /** Makes one DSP for a parent and a stream description (either may be absent). */
    using Creator = kxDSP* (*)(kxDSP_Parent* parent, kxStreamInfo* info);

    /** What a type is to a patch: whether it takes and makes MIDI. */
    enum Kind : std::int32_t
    {
        MidiProcessor = 1, ///< takes and makes MIDI
        Instrument = 2,    ///< played by MIDI
        MidiEffect = 3,    ///< an effect played by MIDI
        Effect = 4         ///< audio only; also the part node
    };

    /** One DSP type. The name is not copied: names are constants of the program. */
    struct Row
    {
        const char* name;
        Creator create;
        std::int32_t kind;
    };

    /** The number of rows the fixed table writes. */
    static constexpr std::size_t tableSize = 128;

    /**
        The creator of class X: allocates it (aligned as X demands, so a class declared
        alignas(32) gets 32-byte storage) and constructs it with (parent, info); a
        throwing constructor's memory is freed and the exception passes on.
    */
    template <class X>
    static kxDSP* create(kxDSP_Parent* parent, kxStreamInfo* info)
    {
        return new X(parent, info);
    }

    /** The process-wide table. */
    static Q7Registry& shared();

    Q7Registry() = default;
    Q7Registry(const Q7Registry&) = delete;
    Q7Registry& operator=(const Q7Registry&) = delete;

    /**
        Registers a type: a name no row has is appended; a row of the name that has no
        creator yet takes this one when the kinds agree. Otherwise nothing changes: the
        first creator of a name stays. An absent name is ignored.
    */
    void registerDSP(const char* name, Creator create, std::int32_t kind);

    /** The kind of the row with that name (exact, case-sensitive); -1 for an unknown or absent name. */
    std::int32_t kindOf(const char* name);

    /**
        When the table is not written yet: writes only the "Q7Part" row and marks the
        table written, so that the other fixed rows never appear in this registry.
    */
    void registerPartOnly();

    /**
        Fills entry (the part record: typeName, dsp, kind, wantsMidi, producesMidi) with
        a new DSP of typeName: the row's name text, the DSP its creator makes, the kind
        and the MIDI flags of the kind. An unknown name, or a known one whose class is
        not built, leaves the entry unchanged and answers false. A throwing creator
        leaves the entry unchanged too and its exception passes on.
    */
    template <class Entry>
    bool createDSP(Entry* entry, const char* typeName, kxDSP_Parent* parent, kxStreamInfo* info)
    {
        const Row* row = findCreatable(typeName);
        if (entry == nullptr || row == nullptr)
            return false;
        kxDSP* dsp = row->create(parent, info);
        entry->typeName = row->name;
        entry->dsp = dsp;
        entry->kind = row->kind;
        entry->wantsMidi = wantsMidi(row->kind);
        entry->producesMidi = producesMidi(row->kind);
        return true;
    }

    /** The first row of the name that has a creator; null when none (the table is written first). */
    const Row* findCreatable(const char* name);

    /** Every row, in registration order (the table is written first). */
    const std::vector<Row>& rows();

    /** Whether a DSP of the kind takes MIDI: instruments, MIDI effects, MIDI processors (and kind 0). */
    static bool wantsMidi(std::int32_t kind) noexcept { return kind >= 0 && kind <= MidiEffect; }

    /** Whether a DSP of the kind makes MIDI: MIDI processors (and kind 0). */
    static bool producesMidi(std::int32_t kind) noexcept { return kind == 0 || kind == MidiProcessor; }

private:
    /** Writes the fixed rows once, unless the table is marked written. */
    void ensureTable();
    Row* find(const char* name);

    std::vector<Row> table;
    bool tableRegistered = false;
};

} // namespace Fenn::Q7M
