/*
 * Maps Qt keys and modifiers to macOS virtual key codes and modifier bits without any Carbon call.
 * Modifiers come from a bit table; a key comes first from a fixed table or the F1 to F20 list, and
 * otherwise from a search of layout bytes the caller passes in. LayoutReader bounds every read of
 * those bytes, and stateRecordsOf and stateZeroCharacterIs follow table outputs that point into
 * state records.
 */
#include "mackeymap.h"

#include <array>
#include <cstring>

namespace {

struct ModifierBit {
    Qt::KeyboardModifier qt;
    quint32 native;
};

// Qt's Control is the Command key on the Mac, its Meta the Control key.
constexpr std::array<ModifierBit, 5> kModifierBits{{
    {Qt::ShiftModifier, 0x0200},   // shiftKey
    {Qt::ControlModifier, 0x0100}, // cmdKey
    {Qt::AltModifier, 0x0800},     // optionKey
    {Qt::MetaModifier, 0x1000},    // controlKey
    {Qt::KeypadModifier, 0x10000}, // kEventKeyModifierNumLockMask
}};

struct FixedKey {
    int qt;
    quint32 code;
};

// Keys listed here never reach the layout search: fixedKeycode checks this table before the
// function-key range.
constexpr std::array<FixedKey, 22> kFixedKeys{{
    {Qt::Key_Space, 49},      {Qt::Key_Tab, 48},        {Qt::Key_Backspace, 51},
    {Qt::Key_Return, 36},     {Qt::Key_Enter, 76},      {Qt::Key_Delete, 117},
    {Qt::Key_Home, 115},      {Qt::Key_End, 119},       {Qt::Key_Left, 123},
    {Qt::Key_Up, 126},        {Qt::Key_Right, 124},     {Qt::Key_Down, 125},
    {Qt::Key_PageUp, 116},    {Qt::Key_PageDown, 121},  {Qt::Key_Shift, 56},
    {Qt::Key_Control, 55},    {Qt::Key_Meta, 59},       {Qt::Key_CapsLock, 57},
    {Qt::Key_Option, 58},     {Qt::Key_Help, 114},      {Qt::Key_VolumeDown, 73},
    {Qt::Key_VolumeUp, 72},
}};

// Virtual key codes of F1 to F20, in order.
constexpr std::array<quint32, 20> kFunctionKeys{
    {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90}};

constexpr quint16 kKeyToCharTableIndexFormat = 0x4001;
constexpr quint16 kKeyStateRecordsIndexFormat = 0x5001;
// An output with either of these bits set is read as a state-record index in its low 14 bits; for
// example 0xC005 names record 5.
constexpr quint16 kOutputIsStateRecord = 0xC000;
constexpr quint16 kStateRecordIndexMask = 0x3FFF;

// Type headers follow the layout header back to back: type n starts at 12 + 28 * n, so type 1
// starts at byte 40.
constexpr std::size_t kLayoutHeaderSize = 12;  // format, version, feature offset, type count
constexpr std::size_t kTypeHeaderSize = 28;    // seven 32-bit words
constexpr std::size_t kTypeKeyToCharIndex = 12;
constexpr std::size_t kTypeStateRecordsIndex = 16;

// Reads in the machine's own byte order, as the layout is handed over; a
// read past the end fails instead of touching memory that is not ours.
class LayoutReader
{
public:
    LayoutReader(const uchar *data, std::size_t size) : m_data(data), m_size(size) {}

    bool u16(std::size_t offset, quint16 *value) const { return read(offset, value); }
    bool u32(std::size_t offset, quint32 *value) const { return read(offset, value); }

private:
    template <typename T>
    bool read(std::size_t offset, T *value) const
    {
        // Comparing offset with m_size first keeps m_size - offset from wrapping; with size 10, a
        // u16 read at offset 9 fails because only 1 byte is left.
        if (!m_data || offset > m_size || m_size - offset < sizeof(T))
            return false;
        std::memcpy(value, m_data + offset, sizeof(T));
        return true;
    }

    const uchar *m_data;
    std::size_t m_size;
};

struct StateRecords {
    bool inUse = false;
    quint16 count = 0;
    std::size_t offsetsAt = 0;
};

// inUse stays false when the type has no state-record index (offset 0), the index has another
// format or its header cannot be read; otherwise the 32-bit record offsets start 4 bytes after the
// index.
StateRecords stateRecordsOf(const LayoutReader &reader, std::size_t typeHeader)
{
    StateRecords records;
    quint32 indexOffset = 0;
    quint16 format = 0;
    if (!reader.u32(typeHeader + kTypeStateRecordsIndex, &indexOffset) || indexOffset == 0
        || !reader.u16(indexOffset, &format) || format != kKeyStateRecordsIndexFormat
        || !reader.u16(indexOffset + 2, &records.count))
        return records;
    records.inUse = true;
    records.offsetsAt = indexOffset + 4;
    return records;
}

// False for an index at or past the record count or an unreadable record; true only when the
// record's first 16-bit value is the character.
bool stateZeroCharacterIs(const LayoutReader &reader, const StateRecords &records, quint16 index,
                          quint16 character)
{
    if (!records.inUse || index >= records.count)
        return false;
    quint32 recordOffset = 0;
    quint16 stateZero = 0;
    return reader.u32(records.offsetsAt + 4u * index, &recordOffset)
           && reader.u16(recordOffset, &stateZero) && stateZero == character;
}

} // namespace

// Each table bit is distinct, so the sum equals a bitwise or: Shift plus Control gives 0x0200 +
// 0x0100 = 0x0300.
quint32 MacKeyMap::nativeModifiers(Qt::KeyboardModifiers mods)
{
    quint32 native = 0;
    for (const ModifierBit &bit : kModifierBits) {
        if (mods & bit.qt)
            native += bit.native;
    }
    return native;
}

bool MacKeyMap::fixedKeycode(Qt::Key key, quint32 *code)
{
    for (const FixedKey &fixed : kFixedKeys) {
        if (fixed.qt == key) {
            *code = fixed.code;
            return true;
        }
    }
    // Qt numbers F1 to F20 consecutively, so the difference indexes the list: F3 gives index 2 and
    // code 99.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F20) {
        *code = kFunctionKeys[static_cast<std::size_t>(key - Qt::Key_F1)];
        return true;
    }
    return false;
}

quint16 MacKeyMap::searchCharacter(Qt::Key key)
{
    if (key == Qt::Key_Escape)
        return 27;
    // Other keys search for the low 16 bits of their Qt value; Qt::Key_A is 0x41, the uppercase
    // letter.
    return static_cast<quint16>(key & 0xffff);
}

quint32 MacKeyMap::layoutKeycode(const uchar *layout, std::size_t size, quint16 character)
{
    const LayoutReader reader(layout, size);
    quint32 typeCount = 0;
    // The type count sits at byte 8 of the layout header; data too short for it gives 0.
    if (!reader.u32(8, &typeCount))
        return 0;
    for (quint32 type = 0; type < typeCount; ++type) {
        const std::size_t typeHeader = kLayoutHeaderSize + kTypeHeaderSize * type;
        quint32 indexOffset = 0;
        quint16 indexFormat = 0;
        quint16 tableSize = 0;
        quint32 tableCount = 0;
        // An unreadable index offset in a type header ends the whole search, while a bad index
        // below only skips that type.
        if (!reader.u32(typeHeader + kTypeKeyToCharIndex, &indexOffset))
            return 0;
        if (!reader.u16(indexOffset, &indexFormat) || indexFormat != kKeyToCharTableIndexFormat
            || !reader.u16(indexOffset + 2, &tableSize) || !reader.u32(indexOffset + 4, &tableCount)
            || tableCount == 0)
            continue;
        const StateRecords records = stateRecordsOf(reader, typeHeader);
        for (quint32 table = 0; table < tableCount; ++table) {
            quint32 tableOffset = 0;
            // Table offsets follow the index header at 8 bytes in, 4 bytes each; each table holds
            // tableSize 16-bit outputs, one per key position.
            if (!reader.u32(indexOffset + 8 + 4u * table, &tableOffset))
                break;
            for (quint32 k = 0; k < tableSize; ++k) {
                quint16 output = 0;
                if (!reader.u16(tableOffset + 2u * k, &output))
                    break;
                const bool matches = (output & kOutputIsStateRecord)
                                         ? stateZeroCharacterIs(reader, records,
                                                                output & kStateRecordIndexMask,
                                                                character)
                                         : output == character;
                // The position k within the table is the virtual key code; the first match in type
                // and table order wins.
                if (matches)
                    return k;
            }
        }
    }
    return 0;
}

// With a null layout every read fails, so a key outside the fixed tables maps to 0.
quint32 MacKeyMap::nativeKeycode(Qt::Key key, const uchar *layout, std::size_t size)
{
    quint32 code = 0;
    if (fixedKeycode(key, &code))
        return code;
    return layoutKeycode(layout, size, searchCharacter(key));
}
