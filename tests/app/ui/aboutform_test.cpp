#include "aboutform.h"
#include "resourcelibrary.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>

#include <memory>

namespace {

struct LibDeleter {
    void operator()(TResourceLibrary* l) const { FreeResourceLibrary(l); }
};
using Lib = std::unique_ptr<TResourceLibrary, LibDeleter>;

// Finds a child QLabel by object name. A missing label fails the test and yields "<missing>", so
// the caller's comparison fails with a readable value instead of dereferencing null.
QString LabelText(const TAboutForm& form, const char* name)
{
    const QLabel* label = form.findChild<QLabel*>(QString::fromLatin1(name));
    EXPECT_TRUE(label) << name;
    return label ? label->text() : QString("<missing>");
}

} // namespace

TEST(AboutForm, ShowsTheProgramAndLanguageLibraryVersions)
{
    QGuiApplication::setApplicationDisplayName("Orvanta");
    const struct {
        const char* library;
        const char* description;
    } cases[] = {
        {"menu_e.dll", "Orvanta English language library"},
        {"menu_g.dll", "Orvanta German language library"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        Lib lib(LoadResourceLibrary(c.library));
        ASSERT_TRUE(lib);
        TAboutForm form(lib.get());
        EXPECT_EQ(LabelText(form, "lblDescription"), QString("Orvanta"));
        EXPECT_EQ(LabelText(form, "lblVersion"), QString("3.1.4.1"));
        EXPECT_EQ(LabelText(form, "lblCopyright"), QString(ORVANTA_COPYRIGHT_TEXT));
        EXPECT_EQ(LabelText(form, "lblLanguage"), QString(c.description));
        EXPECT_EQ(LabelText(form, "lblLanguageVersion"), QString(ORVANTA_LIBRARY_VERSION));
    }
}

TEST(AboutForm, ShowsTheBrandingLogo)
{
    TAboutForm form(nullptr);
    EXPECT_TRUE(form.LogoError().isEmpty()) << form.LogoError().toStdString();
    const QLabel* logo = form.findChild<QLabel*>("imgLogo");
    ASSERT_TRUE(logo);
    const QPixmap pixmap = logo->pixmap();
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.size(), QSize(319, 111));
}

TEST(AboutForm, WithoutALanguageLibraryItsLabelsStayEmpty)
{
    TAboutForm form(nullptr);
    EXPECT_TRUE(LabelText(form, "lblLanguage").isEmpty());
    EXPECT_TRUE(LabelText(form, "lblLanguageVersion").isEmpty());
    EXPECT_EQ(LabelText(form, "lblVersion"), QString("3.1.4.1"));
}
