// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What a screen reader learns of the main window through Qt's accessibility interfaces,
// as the desktop's accessibility bus passes it on: each edit box by its name with its
// text, each caption standing for its box, the menu's items without their mnemonics;
// and the whole text of a box too narrow for it, in its tooltip.

#include "tests/app/form_fixture.h"

#include "tests/support/showntooltip.h"
#include "toolkit/label3d.h"
#include "toolkit/readonlyedit.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <string>

using namespace vandrelle;
using namespace vandrelle::test;

namespace {

// An edit box of the form and what a screen reader calls it, as written out here by hand.
struct Named {
    const char* edit;
    const char* name;
    bool captioned = true;
};

void PrintTo(const Named& n, std::ostream* os) {
    *os << n.edit;
}

const Named kNamed[] = {
    {"LModel", "Model"},
    {"LSystem", "Motherboard"},
    {"LMfgNumber", "Mfg's Number"},
    {"LMfgTime", "Mfg Time"},
    {"LSerNumber", "Serial Number"},
    {"LFormat", "Format Number"},
    {"LCPU", "CPU"},
    {"LSpeed", "Speed"},
    {"LRAM", "RAM"},
    {"LCacheMemory", "Cache Memory"},
    {"LDOSVer", "DOS Version"},
    {"LBIOSType", "BIOS Type"},
    {"LKeyboard", "Keyboard"},
    {"LCaseType", "Case Type"},
    {"LMediaSelect", "Media Select"},
    {"LScanner", "Scanner"},
    {"LRemote", "Remote"},
    {"LVideoCard", "Video Card"},
    {"LVideoMemory", "Video Memory"},
    {"LSoundCard", "Sound Card"},
    {"LSoundInt", "Sound IRQ"},
    {"LModem", "Modem"},
    {"LModemPort", "Comm Port"},
    {"LModemAddr", "Comm Addr"},
    {"LModemInt", "Modem IRQ"},
    {"LSerialPort1", "Serial Port 1"},
    {"LSerialPort2", "Serial Port 2"},
    {"LSerialPort3", "Serial Port 3"},
    {"LSerialPort4", "Serial Port 4"},
    {"LTVCard", "TV Card"},
    {"LRadioCard", "Radio Card"},
    {"LNetworkCard", "Network Card"},
    {"LParPort1", "Parallel Port 1"},
    {"LParPort2", "Parallel Port 2"},
    {"LParPort3", "Parallel Port 3"},
    {"LHardDrive", "Hard Drive"},
    {"LHD1", "Hard Drive 1 Capacity", false},
    {"LHD2", "Hard Drive 2 Capacity", false},
    {"LHDType", "Type"},
    {"LCyl", "Cyl"},
    {"LHD", "HD"},
    {"LPre", "Pre"},
    {"LLZ", "LZ"},
    {"LSec", "Sec"},
    {"LFloppy1", "Floppy A:"},
    {"LFloppy2", "Floppy B:"},
    {"LCDRom1", "CD-ROM 1"},
    {"LCDRom2", "CD-ROM 2"},
    {"LZip1", "Zip Drive 1"},
    {"LZip2", "Zip Drive 2"},
};

class EditBoxNames : public FormTest, public ::testing::WithParamInterface<Named> {};

TEST_P(EditBoxNames, NameTheBoxAsItsCaptionAndReadItsText) {
    const Named& n = GetParam();
    Record record;
    record.at62(0x000, "Tower").at62(0x050, std::string_view("\xFF\x03\x10\x3F", 4));
    auto form = makeForm(dump(record));
    auto* edit = form->findChild<ReadOnlyEdit*>(QLatin1String(n.edit));
    ASSERT_NE(edit, nullptr);
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::EditableText);
    EXPECT_EQ(box->text(QAccessible::Name), QString::fromUtf8(n.name));
    EXPECT_EQ(box->text(QAccessible::Value), edit->text());
    EXPECT_TRUE(box->state().readOnly);
    EXPECT_TRUE(box->state().focusable);

    // The caption is the box's label to the screen reader, and the box its caption's.
    const auto labels = box->relations(QAccessible::Label);
    if (!n.captioned) {
        EXPECT_TRUE(labels.isEmpty());
        return;
    }
    ASSERT_EQ(labels.size(), 1);
    auto* caption = qobject_cast<QLabel*>(labels.front().first->object());
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QString::fromUtf8(n.name));
    EXPECT_EQ(caption->buddy(), edit);
    EXPECT_EQ(labels.front().first->role(), QAccessible::StaticText);
}

INSTANTIATE_TEST_SUITE_P(Window, EditBoxNames, ::testing::ValuesIn(kNamed),
                         [](const auto& info) { return std::string(info.param.edit); });

using AccessibleWindow = FormTest;

TEST_F(AccessibleWindow, EveryBoxIsNamedHere) {
    auto form = makeForm();
    EXPECT_EQ(form->findChildren<ReadOnlyEdit*>().size(), std::ssize(kNamed));
    EXPECT_EQ(form->LModel->text(), QStringLiteral(" "));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->LModel)->text(QAccessible::Value),
              QStringLiteral(" "));
}

TEST_F(AccessibleWindow, TheMenuReadsItsItemsWithoutMnemonics) {
    auto form = makeForm();
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form->MainMenu1);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->childCount(), 1);
    EXPECT_EQ(bar->child(0)->text(QAccessible::Name), QStringLiteral("Options"));

    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(form->Options1);
    ASSERT_NE(menu, nullptr);
    const std::pair<QAccessible::Role, const char*> items[] = {
        {QAccessible::MenuItem, "Smooth Scrolling"},
        {QAccessible::Separator, ""},
        {QAccessible::MenuItem, "About..."},
        {QAccessible::Separator, ""},
        {QAccessible::MenuItem, "Exit"},
    };
    ASSERT_EQ(menu->childCount(), std::ssize(items));
    for (int i = 0; i < menu->childCount(); ++i) {
        QAccessibleInterface* item = menu->child(i);
        EXPECT_EQ(item->role(), items[i].first) << i;
        EXPECT_EQ(item->text(QAccessible::Name), QLatin1String(items[i].second)) << i;
    }
    EXPECT_TRUE(menu->child(0)->state().checkable);
    EXPECT_EQ(menu->child(0)->state().checked, form->Scrolling1->isChecked());
}

TEST_F(AccessibleWindow, TheTitleIsText) {
    auto form = makeForm();
    QAccessibleInterface* title = QAccessible::queryAccessibleInterface(form->RzLabel2);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->role(), QAccessible::StaticText);
    EXPECT_EQ(title->text(QAccessible::Name), QStringLiteral("Vandrelle"));
}

// A record's text is outside input: too long for its box, it shows whole in the
// tooltip, its characters as they are and never as markup.
TEST_F(AccessibleWindow, ATextTooLongForItsBoxShowsWholeInTheTooltip) {
    const std::string markup = "<b>x</b><i>y</i><a href=x>z</a>";
    Record record;
    record.at62(0x000, "Tower").at63(0x192, markup);
    auto form = makeForm(dump(record));
    ASSERT_EQ(form->LCaseType->text().toStdString(), markup);
    EXPECT_EQ(shownToolTip(form->LCaseType->overflowToolTip()).toStdString(), markup);
    EXPECT_TRUE(form->LModel->overflowToolTip().isEmpty());
}

} // namespace
