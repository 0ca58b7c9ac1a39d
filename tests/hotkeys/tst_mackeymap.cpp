/*
 * Tests MacKeyMap's static mapping functions on both modifiers and keys. The modifier and
 * fixed-key rows compare against expected native values. The layout rows build a synthetic 'uchr'
 * blob with buildLayout, which writes each KeyboardType's index, key tables and optional state
 * records at absolute offsets. layoutKeycode must find a character in that blob, skip types it
 * cannot use and return 0 on any truncated or null data. searchCharacter and nativeKeycode are
 * then checked end to end against one such blob.
 */
#include "mackeymap.h"

#include <QByteArray>
#include <QVector>
#include <QtTest>

#include <cstring>

namespace {

// One keyboard type of a 'uchr' layout as the test wants it.
struct KeyboardType {
    // Written as the format word at the start of the type's index; a different value makes the
    // whole type unusable (see badIndex).
    quint16 indexFormat = 0x4001;
    // Each table maps a virtual key code, which is its position in the table, to the character
    // that key types.
    QVector<QVector<quint16>> tables;
    bool withStates = false;
    // Format word written before the state records; a different value makes layoutKeycode ignore
    // the records.
    quint16 stateFormat = 0x5001;
    QVector<quint16> stateZero; // the state-zero character of each record
};

// memcpy allows unaligned offsets and writes in host byte order. The caller must keep offset +
// sizeof(T) within the blob.
template <typename T>
void put(QByteArray &blob, int offset, T value)
{
    std::memcpy(blob.data() + offset, &value, sizeof(T));
}

template <typename T>
int append(QByteArray &blob, T value)
{
    const int at = blob.size();
    blob.append(QByteArray(sizeof(T), '\0'));
    put(blob, at, value);
    return at;
}

// Lays the types out the way the published format does: the header with
// its type list first, then each type's key-to-character index, tables and
// state records, every offset counted from the start of the data.
QByteArray buildLayout(const QVector<KeyboardType> &types)
{
    // The fixed header words and the type count come first, then one zeroed 28-byte entry per
    // type, whose offsets are filled in after each type's data is laid out.
    QByteArray blob;
    append<quint16>(blob, 0x1002);
    append<quint16>(blob, 0);
    append<quint32>(blob, 0);
    append<quint32>(blob, static_cast<quint32>(types.size()));
    const int typeList = blob.size();
    blob.append(QByteArray(28 * types.size(), '\0'));

    for (int t = 0; t < types.size(); ++t) {
        const KeyboardType &type = types[t];
        // This type's own entry in the type list; its fields at +12 and +16 are patched below.
        const int header = typeList + 28 * t;
        // All tables of a type share one size, the longest; for example, tables of 4 and 1 entries
        // both take 4 slots.
        int tableSize = 0;
        for (const QVector<quint16> &table : type.tables)
            tableSize = qMax(tableSize, table.size());

        // The index holds its format, the table size and the table count, followed by one 4-byte
        // offset per table.
        const int index = append<quint16>(blob, type.indexFormat);
        append<quint16>(blob, static_cast<quint16>(tableSize));
        append<quint32>(blob, static_cast<quint32>(type.tables.size()));
        const int offsets = blob.size();
        blob.append(QByteArray(4 * type.tables.size(), '\0'));
        for (int i = 0; i < type.tables.size(); ++i) {
            // Each table's offset is the blob size just before its outputs are appended, counted
            // from the start of the data.
            put<quint32>(blob, offsets + 4 * i, static_cast<quint32>(blob.size()));
            QVector<quint16> table = type.tables[i];
            // Shorter tables are padded with zero outputs up to the shared size.
            table.resize(tableSize);
            for (const quint16 output : table)
                append<quint16>(blob, output);
        }
        put<quint32>(blob, header + 12, static_cast<quint32>(index));

        if (type.withStates) {
            // The record count is the number of stateZero entries. Each record gets a 4-byte
            // offset and four words, of which only the state-zero character is non-zero.
            const int states = append<quint16>(blob, type.stateFormat);
            append<quint16>(blob, static_cast<quint16>(type.stateZero.size()));
            const int recordOffsets = blob.size();
            blob.append(QByteArray(4 * type.stateZero.size(), '\0'));
            for (int r = 0; r < type.stateZero.size(); ++r) {
                put<quint32>(blob, recordOffsets + 4 * r, static_cast<quint32>(blob.size()));
                append<quint16>(blob, type.stateZero[r]); // state-zero character
                append<quint16>(blob, 0);                 // next state
                append<quint16>(blob, 0);                 // entry count
                append<quint16>(blob, 0);                 // entry format
            }
            // The states offset is written only when withStates is set, so it stays 0 for every
            // other type.
            put<quint32>(blob, header + 16, static_cast<quint32>(states));
        }
    }
    return blob;
}

KeyboardType plainType()
{
    KeyboardType type;
    // Virtual keys 0..3 type a, s, d, f; the shifted table the capitals.
    type.tables = {{'a', 's', 'd', 'f'}, {'A', 'S', 'D', 'F'}};
    return type;
}

} // namespace

// Registers the vector type so it can serve as a test data column.
Q_DECLARE_METATYPE(QVector<KeyboardType>)

class MacKeyMapTest : public QObject
{
    Q_OBJECT

private slots:
    void modifiers_data();
    void modifiers();
    void fixedKeys_data();
    void fixedKeys();
    void layoutSearch_data();
    void layoutSearch();
    void truncatedLayoutFindsNothing();
    void searchCharacterOfQtKeys_data();
    void searchCharacterOfQtKeys();
};

void MacKeyMapTest::modifiers_data()
{
    QTest::addColumn<int>("mods");
    QTest::addColumn<quint32>("native");

    QTest::newRow("none") << 0 << 0u;
    QTest::newRow("control is command") << int(Qt::ControlModifier) << 0x0100u;
    QTest::newRow("meta is control") << int(Qt::MetaModifier) << 0x1000u;
    QTest::newRow("ctrl+alt") << int(Qt::ControlModifier | Qt::AltModifier) << 0x0900u;
    QTest::newRow("all with shift and keypad")
        << int(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier
               | Qt::KeypadModifier)
        << 0x11B00u;
}

void MacKeyMapTest::modifiers()
{
    QFETCH(int, mods);
    QFETCH(quint32, native);
    // Ctrl+Alt must give 0x0900, which is the 0x0100 of Control alone with further bits added, so
    // the modifiers are checked in combination as well as one by one.
    QCOMPARE(MacKeyMap::nativeModifiers(Qt::KeyboardModifiers(mods)), native);
}

void MacKeyMapTest::fixedKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<quint32>("code");

    QTest::newRow("left") << int(Qt::Key_Left) << true << 123u;
    QTest::newRow("right") << int(Qt::Key_Right) << true << 124u;
    QTest::newRow("down") << int(Qt::Key_Down) << true << 125u;
    QTest::newRow("up") << int(Qt::Key_Up) << true << 126u;
    QTest::newRow("space") << int(Qt::Key_Space) << true << 49u;
    QTest::newRow("enter") << int(Qt::Key_Enter) << true << 76u;
    QTest::newRow("volume up") << int(Qt::Key_VolumeUp) << true << 72u;
    QTest::newRow("F1") << int(Qt::Key_F1) << true << 122u;
    QTest::newRow("F13") << int(Qt::Key_F13) << true << 105u;
    QTest::newRow("F20") << int(Qt::Key_F20) << true << 90u;
    // F21, Escape and letters have no fixed code; fixedKeycode returns false, and the row expects
    // found to read 0.
    QTest::newRow("F21 is not fixed") << int(Qt::Key_F21) << false << 0u;
    QTest::newRow("escape goes to the layout") << int(Qt::Key_Escape) << false << 0u;
    QTest::newRow("letters go to the layout") << int(Qt::Key_O) << false << 0u;
}

void MacKeyMapTest::fixedKeys()
{
    QFETCH(int, key);
    QFETCH(bool, fixed);
    QFETCH(quint32, code);
    // Starts at 0 so the rows for keys with no fixed code can check the value that comes back.
    quint32 found = 0;
    QCOMPARE(MacKeyMap::fixedKeycode(Qt::Key(key), &found), fixed);
    QCOMPARE(found, code);
    // With a null layout of size 0, a fixed key must still map to its code, which proves the
    // layout is never read for it.
    if (fixed) // the layout is not consulted for them
        QCOMPARE(MacKeyMap::nativeKeycode(Qt::Key(key), nullptr, 0), code);
}

void MacKeyMapTest::layoutSearch_data()
{
    QTest::addColumn<QVector<KeyboardType>>("types");
    QTest::addColumn<int>("character");
    QTest::addColumn<quint32>("code");

    // 'd' sits at index 2 of the first table, so the result is 2. 'F' appears only in the shifted
    // table, at index 3.
    QTest::newRow("plain table") << QVector<KeyboardType>{plainType()} << int('d') << 2u;
    QTest::newRow("capital found in the shifted table")
        << QVector<KeyboardType>{plainType()} << int('F') << 3u;
    // A character found nowhere gives 0.
    QTest::newRow("absent character") << QVector<KeyboardType>{plainType()} << int('[') << 0u;

    KeyboardType earlyTable = plainType();
    // 'q' is at key 3 of the first table and key 0 of the second; the result 3 shows the first
    // table is searched completely before the next one.
    earlyTable.tables = {{'x', 'x', 'x', 'q'}, {'q', 'y', 'y', 'y'}};
    QTest::newRow("tables are searched in order")
        << QVector<KeyboardType>{earlyTable} << int('q') << 3u;

    KeyboardType dead;
    // Key 1's output 0x4000 | 1 points to state record 1, whose state-zero character is '[', so
    // searching for '[' gives key 1.
    dead.tables = {{'a', 0x4000 | 1, 's'}};
    dead.withStates = true;
    dead.stateZero = {'`', '['};
    QTest::newRow("character behind a key-state record")
        << QVector<KeyboardType>{dead} << int('[') << 1u;

    KeyboardType outOfRange = dead;
    // Index 2 with only two records (0 and 1) must be rejected, giving 0.
    outOfRange.tables = {{'a', 0x4000 | 2, 's'}};
    QTest::newRow("record index beyond the count")
        << QVector<KeyboardType>{outOfRange} << int('[') << 0u;

    KeyboardType badStates = dead;
    badStates.stateFormat = 0x5002;
    QTest::newRow("state records with a foreign format are not used")
        << QVector<KeyboardType>{badStates} << int('[') << 0u;

    // badIndex holds 'z' at key 0 but has a foreign index format, and empty has no tables at all.
    // A result of 2, from the second table's key 2, proves both were skipped.
    KeyboardType badIndex = plainType();
    badIndex.indexFormat = 0x4002;
    badIndex.tables = {{'z'}};
    KeyboardType empty;
    empty.tables = {};
    KeyboardType second;
    second.tables = {{'y', 'y', 'z'}};
    QTest::newRow("types without usable tables are skipped")
        << QVector<KeyboardType>{badIndex, empty, second} << int('z') << 2u;
}

void MacKeyMapTest::layoutSearch()
{
    QFETCH(QVector<KeyboardType>, types);
    QFETCH(int, character);
    QFETCH(quint32, code);
    const QByteArray blob = buildLayout(types);
    QCOMPARE(MacKeyMap::layoutKeycode(reinterpret_cast<const uchar *>(blob.constData()),
                                      static_cast<std::size_t>(blob.size()),
                                      static_cast<quint16>(character)),
             code);
}

void MacKeyMapTest::truncatedLayoutFindsNothing()
{
    KeyboardType type = plainType();
    // 'z' sits at key 6, the last output, so it is stored in the blob's final two bytes.
    type.tables = {{'a', 's', 'd', 'f', 'g', 'h', 'z'}};
    const QByteArray blob = buildLayout({type});
    const auto *data = reinterpret_cast<const uchar *>(blob.constData());
    QCOMPARE(MacKeyMap::layoutKeycode(data, static_cast<std::size_t>(blob.size()), 'z'), 6u);
    // Every prefix of the data must be read safely; the last output sits in
    // the final two bytes, so any cut loses it.
    for (int size = 0; size < blob.size(); ++size)
        QCOMPARE(MacKeyMap::layoutKeycode(data, static_cast<std::size_t>(size), 'z'), 0u);
    // A null pointer with size 0 must also give 0.
    QCOMPARE(MacKeyMap::layoutKeycode(nullptr, 0, 'z'), 0u);
}

void MacKeyMapTest::searchCharacterOfQtKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("character");

    QTest::newRow("escape") << int(Qt::Key_Escape) << 27;
    QTest::newRow("letter is its capital") << int(Qt::Key_O) << 0x4F;
    // The search character is Qt's key value itself: Key_O is 0x4F, a capital O, and
    // Key_BracketLeft is 0x5B.
    QTest::newRow("bracket") << int(Qt::Key_BracketLeft) << 0x5B;
    // For keys beyond 16 bits, only the low 16 bits are searched.
    QTest::newRow("low 16 bits of a special key") << int(Qt::Key_Insert) << (Qt::Key_Insert & 0xffff);
}

void MacKeyMapTest::searchCharacterOfQtKeys()
{
    QFETCH(int, key);
    QFETCH(int, character);
    QCOMPARE(int(MacKeyMap::searchCharacter(Qt::Key(key))), character);

    // Through the whole mapping: a layout that types the character at key 7.
    KeyboardType type;
    // Seven 'x' fillers place the character at key 7, so nativeKeycode has to go through
    // searchCharacter and then layoutKeycode to return 7.
    type.tables = {QVector<quint16>(7, 'x') << static_cast<quint16>(character)};
    const QByteArray blob = buildLayout({type});
    QCOMPARE(MacKeyMap::nativeKeycode(Qt::Key(key), reinterpret_cast<const uchar *>(blob.constData()),
                                      static_cast<std::size_t>(blob.size())),
             7u);
}

// No widgets are needed, so only a core application is created.
QTEST_GUILESS_MAIN(MacKeyMapTest)
#include "tst_mackeymap.moc"
