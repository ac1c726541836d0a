/*
 * Checks that InstallQtTranslations turns the captions of a message box's standard buttons Chinese
 * and that a folder without the file makes it return false, reading the captions from boxes that
 * are built but never shown.
 */
#include "gui/framework/qt_translations.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace ombrix::framework {
namespace {

// The texts of a box's standard buttons, as the user reads them.
QStringList ButtonTexts(QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("珀汐"), QStringLiteral("text"), buttons);
    QStringList texts;
    // The fixed order here, not the box's layout, decides the result's order, so Ok | Cancel gives
    // OK's text at index 0 and Cancel's at 1.
    for (QMessageBox::StandardButton which :
         {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::No}) {
        // button() is null for a button the box was not given. The & that marks a shortcut key is
        // dropped, so "&OK" reads as "OK".
        if (QAbstractButton* button = box.button(which))
            texts << button->text().remove(QLatin1Char('&'));
    }
    return texts;
}

TEST(QtTranslations, BoxButtonsAreChinese)
{
    ASSERT_TRUE(InstallQtTranslations(*QApplication::instance()))
        << "qtbase_zh_CN.qm missing (package qt6-translations-l10n)";
    const QStringList texts = ButtonTexts(QMessageBox::Ok | QMessageBox::Cancel);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("确定"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("取消"))) << texts[1].toStdString();
    const QStringList answers = ButtonTexts(QMessageBox::Yes | QMessageBox::No);
    ASSERT_EQ(answers.size(), 2);
    EXPECT_TRUE(answers[0].startsWith(QStringLiteral("是"))) << answers[0].toStdString();
    EXPECT_TRUE(answers[1].startsWith(QStringLiteral("否"))) << answers[1].toStdString();
}

TEST(QtTranslations, MissingFileLeavesQtsOwnTextsAndIsNoError)
{
    EXPECT_FALSE(
        InstallQtTranslations(*QApplication::instance(), QStringLiteral("/nonexistent/folder")));
    const QStringList texts = ButtonTexts(QMessageBox::Ok);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0], QStringLiteral("OK"));
}

}  // namespace
}  // namespace ombrix::framework
