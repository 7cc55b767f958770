/*
 * Builds the about dialog without showing it and checks its title, the version label looked up by
 * control ID, and a fixed label looked up by text.
 */
#include "dialogs/AboutDlg.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "dialogs/ControlId.h"
#include "net/UpdateCheck.h"

namespace kiboro {
namespace {

TEST(AboutDlgTest, ShowsTheFileVersionInPlaceOfTheTemplateText) {
    CAboutDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("キボロ(きぼろ)です のバージョン情報"));
    const QLabel* version = FindControl<QLabel>(&dialog, CAboutDlg::kVersionText);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QString::fromStdString(net::GetFileVersion()));
    QStringList labels;
    // Collects labels at any depth, so the check does not depend on layout.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("キボロ(きぼろ)です Version 0.9")));
}

}  // namespace
}  // namespace kiboro
