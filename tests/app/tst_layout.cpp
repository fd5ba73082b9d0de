// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Every panel, caption, edit box and rectangle of the main window, held against
// the form as written out here by hand. Nothing below is read from the window's
// own layout tables: a check of those against themselves could never fail.

#include "tests/app/form_fixture.h"

#include "controls/dtmisc.h"
#include "sectors/fields.h"
#include "toolkit/bevelline.h"
#include "toolkit/bevelpanel.h"
#include "toolkit/image.h"
#include "toolkit/readonlyedit.h"
#include "toolkit/scrollbox.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace vandrelle;
using namespace vandrelle::test;

namespace {

// A control of the form: its name, its parent's name, its place in the parent.
struct Placed {
    const char* name;
    const char* parent;
    QRect rect;
};

const Placed kControls[] = {
    // The title strip and the frame of the scroll area, on the client area.
    {"TiledBitmap1", "client", {0, 0, 632, 434}},
    {"RzPanel3", "client", {146, 11, 341, 60}},
    {"TiledBitmap2", "RzPanel3", {5, 5, 331, 50}},
    {"RzLabel2", "RzPanel3", {9, 7, 320, 45}},
    {"Panel1", "client", {4, 11, 133, 60}},
    {"Image1", "Panel1", {4, 4, 124, 51}},
    {"Panel2", "client", {496, 11, 133, 60}},
    {"Image2", "Panel2", {4, 4, 124, 51}},
    {"Panel3", "client", {4, 80, 625, 346}},
    {"ScrollBox1", "Panel3", {4, 4, 616, 337}},
    // The group panels on the virtual plane, and their dividers.
    {"RzPanel1", "plane", {8, 8, 289, 161}},
    {"Bevel1", "RzPanel1", {104, 4, 8, 153}},
    {"RzPanel2", "plane", {304, 8, 289, 161}},
    {"Bevel13", "RzPanel2", {104, 4, 8, 153}},
    {"RzPanel6", "plane", {8, 176, 289, 137}},
    {"Bevel12", "RzPanel6", {104, 4, 9, 129}},
    {"RzPanel14", "plane", {304, 176, 289, 65}},
    {"Bevel8", "RzPanel14", {104, 4, 9, 57}},
    {"RzPanel15", "plane", {304, 248, 289, 65}},
    {"Bevel9", "RzPanel15", {104, 4, 9, 57}},
    {"RzPanel16", "plane", {8, 320, 289, 113}},
    {"Bevel11", "RzPanel16", {104, 4, 9, 105}},
    {"RzPanel12", "plane", {304, 320, 289, 113}},
    {"Bevel2", "RzPanel12", {103, 4, 9, 105}},
    {"RzPanel7", "plane", {8, 440, 289, 89}},
    {"Bevel14", "RzPanel7", {104, 4, 9, 81}},
    {"RzPanel13", "plane", {304, 440, 289, 89}},
    {"Bevel5", "RzPanel13", {104, 4, 9, 81}},
    {"RzPanel11", "plane", {8, 536, 289, 241}},
    {"Bevel15", "RzPanel11", {104, 4, 9, 233}},
    {"RzPanel4", "RzPanel11", {4, 80, 282, 5}},
    {"RzPanel5", "plane", {304, 536, 289, 65}},
    {"Bevel3", "RzPanel5", {104, 4, 9, 57}},
    {"RzPanel8", "plane", {304, 624, 289, 65}},
    {"Bevel4", "RzPanel8", {104, 4, 9, 57}},
    {"RzPanel9", "plane", {304, 712, 289, 65}},
    {"Bevel10", "RzPanel9", {104, 4, 9, 57}},
};

// A row of a group panel: its edit box at x 112, 161 x 21, and its caption at x 8,
// level with the box or one pixel lower.
struct Row {
    const char* panel;
    int top;
    const char* caption; // nullptr for a row without one
    const char* label;
    const char* edit;
    bool lower;
};

// In tab order.
const Row kRows[] = {
    {"RzPanel1", 8, "Model", "Label17", "LModel", false},
    {"RzPanel1", 32, "Motherboard", "Label37", "LSystem", false},
    {"RzPanel1", 56, "Mfg's Number", "Label18", "LMfgNumber", false},
    {"RzPanel1", 80, "Mfg Time", "Label45", "LMfgTime", false},
    {"RzPanel1", 104, "Serial Number", "Label19", "LSerNumber", false},
    {"RzPanel1", 128, "Format Number", "Label20", "LFormat", false},
    {"RzPanel2", 8, "CPU", "Label21", "LCPU", false},
    {"RzPanel2", 32, "Speed", "Label22", "LSpeed", false},
    {"RzPanel2", 56, "RAM", "Label23", "LRAM", false},
    {"RzPanel2", 80, "Cache Memory", "Label25", "LCacheMemory", false},
    {"RzPanel2", 104, "DOS Version", "Label39", "LDOSVer", false},
    {"RzPanel2", 128, "BIOS Type", "Label44", "LBIOSType", false},
    {"RzPanel6", 8, "Keyboard", "Label4", "LKeyboard", false},
    {"RzPanel6", 32, "Case Type", "Label5", "LCaseType", false},
    {"RzPanel6", 56, "Media Select", "Label10", "LMediaSelect", false},
    {"RzPanel6", 80, "Scanner", "Label9", "LScanner", false},
    {"RzPanel6", 104, "Remote", "Label12", "LRemote", false},
    {"RzPanel14", 8, "Video Card", "Label38", "LVideoCard", false},
    {"RzPanel14", 32, "Video Memory", "Label24", "LVideoMemory", false},
    {"RzPanel15", 8, "Sound Card", "Label6", "LSoundCard", false},
    {"RzPanel15", 32, "Sound IRQ", "Label41", "LSoundInt", false},
    {"RzPanel16", 8, "Modem", "Label8", "LModem", false},
    {"RzPanel16", 32, "Comm Port", "Label40", "LModemPort", false},
    {"RzPanel16", 56, "Comm Addr", "Label42", "LModemAddr", false},
    {"RzPanel16", 80, "Modem IRQ", "Label43", "LModemInt", false},
    {"RzPanel12", 8, "Serial Port 1", "Label14", "LSerialPort1", false},
    {"RzPanel12", 32, "Serial Port 2", "Label15", "LSerialPort2", false},
    {"RzPanel12", 56, "Serial Port 3", "Label16", "LSerialPort3", false},
    {"RzPanel12", 80, "Serial Port 4", "Label33", "LSerialPort4", false},
    {"RzPanel7", 8, "TV Card", "Label7", "LTVCard", false},
    {"RzPanel7", 32, "Radio Card", "Label11", "LRadioCard", false},
    {"RzPanel7", 56, "Network Card", "Label13", "LNetworkCard", false},
    {"RzPanel13", 8, "Parallel Port 1", "Label34", "LParPort1", false},
    {"RzPanel13", 32, "Parallel Port 2", "Label35", "LParPort2", false},
    {"RzPanel13", 56, "Parallel Port 3", "Label36", "LParPort3", false},
    {"RzPanel11", 8, "Hard Drive", "Label26", "LHardDrive", true},
    {"RzPanel11", 32, nullptr, nullptr, "LHD1", false},
    {"RzPanel11", 56, nullptr, nullptr, "LHD2", false},
    {"RzPanel11", 88, "Type", "Label27", "LHDType", true},
    {"RzPanel11", 112, "Cyl", "Label28", "LCyl", true},
    {"RzPanel11", 136, "HD", "Label29", "LHD", true},
    {"RzPanel11", 160, "Pre", "Label30", "LPre", true},
    {"RzPanel11", 184, "LZ", "Label31", "LLZ", true},
    {"RzPanel11", 208, "Sec", "Label32", "LSec", true},
    {"RzPanel5", 8, "Floppy A:", "Label1", "LFloppy1", true},
    {"RzPanel5", 32, "Floppy B:", "Label46", "LFloppy2", false},
    {"RzPanel8", 8, "CD-ROM 1", "Label2", "LCDRom1", false},
    {"RzPanel8", 32, "CD-ROM 2", "Label47", "LCDRom2", false},
    {"RzPanel9", 8, "Zip Drive 1", "Label3", "LZip1", false},
    {"RzPanel9", 32, "Zip Drive 2", "Label48", "LZip2", false},
};

class FormLayout : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        form = makeForm();
    }

    // The one widget of that name; a name used twice is a fault of its own.
    [[nodiscard]] QWidget* the(const char* name) const {
        const auto found = form->findChildren<QWidget*>(QLatin1String(name));
        EXPECT_EQ(found.size(), 1) << name;
        return found.size() == 1 ? found.front() : nullptr;
    }

    [[nodiscard]] QString parentName(const QWidget* w) const {
        if (w->parentWidget() == form->ScrollBox1->content())
            return QStringLiteral("plane");
        return w->parentWidget()->objectName();
    }

    std::unique_ptr<TForm1> form;
};

TEST_F(FormLayout, EveryControlStandsInItsParentWhereTheFormPutsIt) {
    for (const Placed& c : kControls) {
        SCOPED_TRACE(c.name);
        const QWidget* w = the(c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(parentName(w), QLatin1String(c.parent));
        EXPECT_EQ(w->geometry(), c.rect);
    }
    // The texture behind the panels covers the whole virtual plane.
    EXPECT_EQ(form->TiledBitmap3->geometry(),
              QRect(0, 0, form->ScrollBox1->content()->width(), 785));
    EXPECT_EQ(form->ScrollBox1->verticalRange(), 785);
    EXPECT_EQ(form->ScrollBox1->viewHeight(), 335);
}

TEST_F(FormLayout, EveryRowHasItsCaptionBesideItsEditBox) {
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.edit);
        const QWidget* edit = the(r.edit);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(parentName(edit), QLatin1String(r.panel));
        EXPECT_EQ(edit->geometry(), QRect(112, r.top, 161, 21));
        if (r.label == nullptr)
            continue;
        const auto* label = qobject_cast<const QLabel*>(the(r.label));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(parentName(label), QLatin1String(r.panel));
        EXPECT_EQ(label->text(), QLatin1String(r.caption));
        EXPECT_EQ(label->pos(), QPoint(8, r.top + (r.lower ? 1 : 0)));
    }
    // Nothing else is captioned: the hard drive's capacity lines stand alone.
    EXPECT_EQ(form->findChildren<QLabel*>().size(), 48);
    EXPECT_EQ(form->findChildren<ReadOnlyEdit*>().size(), 50);
}

TEST_F(FormLayout, TheFormsNamesAreItsControls) {
    const std::pair<const QWidget*, const char*> named[] = {
        {form->LModel, "LModel"},     {form->LZip2, "LZip2"},
        {form->Label17, "Label17"},   {form->Label48, "Label48"},
        {form->RzPanel4, "RzPanel4"}, {form->RzPanel16, "RzPanel16"},
        {form->Bevel2, "Bevel2"},     {form->Image1, "Image1"},
        {form->RzPanel3, "RzPanel3"}, {form->ScrollBox1, "ScrollBox1"},
    };
    for (const auto& [widget, name] : named)
        EXPECT_EQ(widget, the(name)) << name;
    for (const Field field : kDisplayStageOrder)
        EXPECT_EQ(form->editFor(field), the(fieldName(field).data())) << fieldName(field);
}

// The caption beside each edit box is the field table's caption of the field that
// edit box shows, the same text vandrelle-dump labels its report lines with.
TEST_F(FormLayout, CaptionsAreTheFieldTablesCaptions) {
    for (const FieldRow& row : kFields) {
        SCOPED_TRACE(std::string(row.name));
        const ReadOnlyEdit* edit = form->editFor(row.field);
        std::vector<const QLabel*> beside;
        for (const QLabel* label :
             edit->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (label->x() < edit->x() && std::abs(label->y() - edit->y()) <= 1)
                beside.push_back(label);
        }
        if (row.caption.empty()) {
            EXPECT_TRUE(beside.empty());
            continue;
        }
        ASSERT_EQ(beside.size(), 1u);
        EXPECT_EQ(beside.front()->text().toStdString(), row.caption);
    }
}

// Tab walks the rows in the order above, and the view follows just far enough to
// show each box's inner area.
TEST_F(FormLayout, TabVisitsEveryBoxInTabOrderAndWraps) {
    std::map<std::string, int> panelTop;
    for (const Placed& c : kControls)
        if (std::string_view(c.parent) == "plane")
            panelTop[c.name] = c.rect.top();
    auto positionShowing = [&](const Row& r, int from) {
        const int top = panelTop[r.panel] + r.top + 1;
        const int bottom = panelTop[r.panel] + r.top + 21 - 2;
        if (top < from)
            return top;
        if (bottom > from + 335 - 1)
            return bottom - 335 + 1;
        return from;
    };

    showAndActivate(*form);
    ASSERT_EQ(QApplication::focusWidget(), the("LModel"));
    int expected = 17;
    const std::size_t count = std::size(kRows);
    for (std::size_t i = 1; i <= count; ++i) {
        const Row& next = kRows[i % count];
        SCOPED_TRACE(next.edit);
        press(*form, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), the(next.edit));
        expected = positionShowing(next, expected);
        EXPECT_EQ(form->ScrollBox1->position(), expected);
    }
    // A few of those steps as numbers: LTVCard brings the view down to 133, LZip2
    // to 429, and the wrap back to LModel up to 17.
    EXPECT_EQ(positionShowing(kRows[29], 17), 133);
    EXPECT_EQ(positionShowing(kRows[49], 420), 429);
    EXPECT_EQ(expected, 17);

    press(*form, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form->LZip2);
    EXPECT_EQ(form->ScrollBox1->position(), 429);
}

} // namespace
