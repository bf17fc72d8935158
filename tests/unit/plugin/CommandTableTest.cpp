/*
 * Checks how CommandTable fills the FuncItem entries that items() exposes. setCommand writes the
 * name, handler, check mark and shortcut of one entry and leaves its command id alone. The
 * shortcut hangs on a pointer, which is null when the key is 0 or after clearShortcuts. Every test
 * builds its own table, so no entry carries over from one to the next.
 */
#include "plugin/CommandTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void handlerA() {}
void handlerB() {}

TEST(CommandTableTest, NamesAreCutTo63UnitsAndTerminated) {
    CommandTable table;
    const std::wstring seventy(70, L'x');
    const std::wstring sixtyThree(63, L'y');
    table.setCommand(0, seventy, handlerA, false, 'F', CommandTable::kAlt);
    table.setCommand(1, sixtyThree, handlerA, false, 'T', CommandTable::kAlt);
    table.setCommand(2, L"", handlerA, false, 'I', CommandTable::kAlt);
    // Index 63 holds the terminator, so 63 units is the longest name that stays whole: the 70-unit
    // name loses 7 and the 63-unit one loses none.
    EXPECT_EQ(std::wstring(table.items()[0].name), seventy.substr(0, 63));
    EXPECT_EQ(table.items()[0].name[63], L'\0');
    EXPECT_EQ(std::wstring(table.items()[1].name), sixtyThree);
    EXPECT_EQ(table.items()[2].name[0], L'\0');
}

TEST(CommandTableTest, IndexOutsideTheTableChangesNothing) {
    CommandTable table;
    // The entries are compared as raw bytes, so a stray write to any field of any entry shows.
    // kCount is the first index past the end, -1 the one before the start.
    const auto before = std::string(reinterpret_cast<const char*>(table.items()), sizeof(FuncItem) * CommandTable::kCount);
    table.setCommand(CommandTable::kCount, L"past the end", handlerA, true, 'S', CommandTable::kAlt);
    table.setCommand(-1, L"minus", handlerA, true, 'M', CommandTable::kAlt);
    const auto after = std::string(reinterpret_cast<const char*>(table.items()), sizeof(FuncItem) * CommandTable::kCount);
    EXPECT_EQ(before, after);
}

TEST(CommandTableTest, ModifierBitsGiveCtrlAltShift) {
    // Bit 1 is Alt, 2 is Ctrl and 4 is Shift, so 3 means Ctrl+Alt.
    const struct { unsigned char modifiers; bool ctrl, alt, shift; } cases[] = {
        {0, false, false, false}, {1, false, true, false}, {2, true, false, false},
        {4, false, false, true},  {7, true, true, true},   {3, true, true, false},
    };
    CommandTable table;
    for (const auto& c : cases) {
        // All rows reuse entry 3, so a flag left over from the row before is caught: after 7 sets
        // all three, 3 must drop Shift again.
        table.setCommand(3, L"go run", handlerA, false, 'R', c.modifiers);
        const ShortcutKey* key = table.items()[3].shortcut;
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->ctrl, c.ctrl) << int(c.modifiers);
        EXPECT_EQ(key->alt, c.alt) << int(c.modifiers);
        EXPECT_EQ(key->shift, c.shift) << int(c.modifiers);
        EXPECT_EQ(key->key, 'R');
    }
}

TEST(CommandTableTest, KeyZeroDropsTheShortcutAndKeepsTheCommandId) {
    CommandTable table;
    table.setCommand(4, L"gocode complete", handlerA, false, 'O', CommandTable::kAlt);
    ASSERT_NE(table.items()[4].shortcut, nullptr);
    table.items()[4].commandId = 4711;  // written by the editor; setCommand leaves it alone
    table.setCommand(4, L"gocode complete", handlerB, true, 0, CommandTable::kAlt);
    EXPECT_EQ(table.items()[4].shortcut, nullptr);
    EXPECT_EQ(table.items()[4].handler, &handlerB);
    EXPECT_TRUE(table.items()[4].checkMarkAtStart);
    EXPECT_EQ(table.items()[4].commandId, 4711);
}

TEST(CommandTableTest, ClearShortcutsNullsEveryPointer) {
    CommandTable table;
    // Every entry gets a shortcut first, so the nulls found below come from the clear.
    for (int i = 0; i < CommandTable::kCount; ++i) table.setCommand(i, L"c", handlerA, false, 'A' + i, CommandTable::kAlt);
    table.clearShortcuts();
    for (int i = 0; i < CommandTable::kCount; ++i) EXPECT_EQ(table.items()[i].shortcut, nullptr) << i;
    table.clearShortcuts();  // a second clear has nothing left to free
}

}  // namespace
