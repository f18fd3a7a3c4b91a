// System key codes of Qt keys, the character-key test, the shift state, and the whole-number
// conversions that round halves to the even neighbour.

#include "platform/forms/KeyCodes.h"
#include "platform/base/Rounding.h"

#include <QKeyEvent>
#include <QTest>

// Qt Test runs a slot such as keyCodes once for each row that its partner keyCodes_data adds, so a
// new case is a new row and the checking body stays as it is. The pairing is by name alone: a slot
// renamed without its partner loses its rows. shiftState has no partner and runs once.
class TestKeysRounding : public QObject
{
    Q_OBJECT

private slots:
    void keyCodes_data();
    void keyCodes();
    void characterKeys_data();
    void characterKeys();
    void shiftState();
    void mouseButtons_data();
    void mouseButtons();
    void rounding_data();
    void rounding();
};

void TestKeysRounding::keyCodes_data()
{
    // The columns' names and types have to agree with the QFETCH lines in keyCodes, which look
    // them up by name while the test runs; a mismatch fails there and not in the compiler.
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("code");

    const int none = Qt::NoModifier;
    QTest::newRow("a") << int(Qt::Key_A) << none << 65;
    QTest::newRow("Shift+A") << int(Qt::Key_A) << int(Qt::ShiftModifier) << 65;
    QTest::newRow("Z") << int(Qt::Key_Z) << none << 90;
    QTest::newRow("7") << int(Qt::Key_7) << none << 55;
    // The keypad modifier decides this row: the plain 7 above is 48 + 7 = 55, but the keypad's 5
    // is 96 + 5 = 101 and not 48 + 5 = 53.
    QTest::newRow("keypad 5") << int(Qt::Key_5) << int(Qt::KeypadModifier) << 101;
    QTest::newRow("Esc") << int(Qt::Key_Escape) << none << 27;
    QTest::newRow("Space") << int(Qt::Key_Space) << none << 32;
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << 13;
    // The function keys count up from 112, so F12 is 112 + 11 = 123.
    QTest::newRow("F1") << int(Qt::Key_F1) << none << 112;
    QTest::newRow("F2") << int(Qt::Key_F2) << none << 113;
    QTest::newRow("F12") << int(Qt::Key_F12) << none << 123;
    // Comma and full stop expect codes of their own and not their characters' 44 and 46; 46 is
    // what the delete row below expects, so the two must stay apart.
    QTest::newRow("comma") << int(Qt::Key_Comma) << none << 188;
    QTest::newRow("full stop") << int(Qt::Key_Period) << none << 190;
    // Unlike the comma and full stop, these two do expect their characters' own codes, 60 and 62.
    QTest::newRow("less-than") << int(Qt::Key_Less) << int(Qt::ShiftModifier) << 60;
    QTest::newRow("greater-than") << int(Qt::Key_Greater) << int(Qt::ShiftModifier) << 62;
    QTest::newRow("left") << int(Qt::Key_Left) << none << 37;
    QTest::newRow("page down") << int(Qt::Key_PageDown) << none << 34;
    QTest::newRow("delete") << int(Qt::Key_Delete) << none << 46;
    QTest::newRow("Shift alone") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << 16;
    QTest::newRow("no code") << int(Qt::Key_VolumeUp) << none << 0;
}

void TestKeysRounding::keyCodes()
{
    QFETCH(int, qtKey);
    QFETCH(int, modifiers);
    QFETCH(int, code);
    // The event is made without text, so the code has to come from the key and the modifiers
    // alone.
    const QKeyEvent event(QEvent::KeyPress, qtKey, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(SystemKeyCode(&event), code);
}

void TestKeysRounding::characterKeys_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<bool>("character");

    QTest::newRow("A") << int(Qt::Key_A) << true;
    QTest::newRow("9") << int(Qt::Key_9) << true;
    QTest::newRow("space") << int(Qt::Key_Space) << true;
    QTest::newRow("comma") << int(Qt::Key_Comma) << true;
    QTest::newRow("less-than") << int(Qt::Key_Less) << true;
    // A letter outside ASCII counts as a character key too, so a test for A to Z would not be
    // enough.
    QTest::newRow("e acute") << int(Qt::Key_Eacute) << true;
    QTest::newRow("F1") << int(Qt::Key_F1) << false;
    QTest::newRow("Esc") << int(Qt::Key_Escape) << false;
    QTest::newRow("Shift") << int(Qt::Key_Shift) << false;
    QTest::newRow("left") << int(Qt::Key_Left) << false;
}

void TestKeysRounding::characterKeys()
{
    QFETCH(int, qtKey);
    QFETCH(bool, character);
    QCOMPARE(IsCharacterKey(qtKey), character);
}

void TestKeysRounding::shiftState()
{
    QCOMPARE(SystemShiftState(Qt::NoModifier), 0);
    QCOMPARE(SystemShiftState(Qt::ShiftModifier), 1);
    // The state is a sum of bits: 1 for Shift, and 2 + 4 = 6 for Control and Alt together.
    QCOMPARE(SystemShiftState(Qt::ControlModifier | Qt::AltModifier), 6);
    // The keypad modifier adds no bit, so the result stays at Shift's 1.
    QCOMPARE(SystemShiftState(Qt::ShiftModifier | Qt::KeypadModifier), 1);
}

void TestKeysRounding::mouseButtons_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("code");

    QTest::newRow("left") << int(Qt::LeftButton) << 1;
    QTest::newRow("right") << int(Qt::RightButton) << 2;
    QTest::newRow("middle") << int(Qt::MiddleButton) << 4;
    // A button without a code gives 0, the same answer as no button at all.
    QTest::newRow("back") << int(Qt::BackButton) << 0;
    QTest::newRow("none") << int(Qt::NoButton) << 0;
}

void TestKeysRounding::mouseButtons()
{
    QFETCH(int, button);
    QFETCH(int, code);
    QCOMPARE(SystemMouseButton(Qt::MouseButton(button)), code);
}

void TestKeysRounding::rounding_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("rounded");

    // A half goes to the even neighbour: 2.5 lies between 2 and 3 and gives 2, 3.5 lies between 3
    // and 4 and gives 4. The negative rows mirror this, and 0.49, 2.6 and -0.6 show that other
    // fractions go to the nearest number.
    QTest::newRow("2.5") << 2.5 << 2;
    QTest::newRow("3.5") << 3.5 << 4;
    QTest::newRow("-2.5") << -2.5 << -2;
    QTest::newRow("-3.5") << -3.5 << -4;
    QTest::newRow("0.5") << 0.5 << 0;
    QTest::newRow("0.49") << 0.49 << 0;
    QTest::newRow("12.5") << 12.5 << 12;
    QTest::newRow("13.5") << 13.5 << 14;
    QTest::newRow("2.6") << 2.6 << 3;
    QTest::newRow("-0.6") << -0.6 << -1;
    QTest::newRow("100000.5") << 100000.5 << 100000;
}

void TestKeysRounding::rounding()
{
    QFETCH(double, value);
    QFETCH(int, rounded);
    QCOMPARE(CLng(value), rounded);
    // CInt is compared only where the result fits 16 bits, so the 100000.5 row tests CLng alone.
    if (rounded >= -32768 && rounded <= 32767)
        QCOMPARE(CInt(value), rounded);
}

QTEST_GUILESS_MAIN(TestKeysRounding)
#include "tst_keysrounding.moc"
