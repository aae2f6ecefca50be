// Texts that must be read whole at the window's first size: the reading times in the status bar are not hidden
// under the recent-library list, and the full-screen button shows its caption.
#include "browserfixture.h"

#include "support/testsupport.h"
#include "ui/Moddrawback.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

namespace {
using namespace browserfixture;

class BrowserTextsFit : public BrowserTest
{
};

TEST_F(BrowserTextsFit, ReadingTimesAndTheFullScreenButtonAreReadWholeAtTheFirstSize)
{
    auto w = start();
    w->Timer1->stop();
    QWidget *client = w->client;
    ASSERT_NE(client, nullptr);
    // The first start's inner size.
    w->resize(w->width() + 801 - client->width(), w->height());
    QApplication::processEvents();
    ASSERT_EQ(client->width(), 801);
    const QString times = QStringLiteral("00:00:07/00:00:07");
    w->statusMsg(times, 2);
    QLabel *panel = Moddrawback::statusPanel(w->StatusBar1, 2);
    ASSERT_NE(panel, nullptr);
    const int right = panel->mapTo(client, QPoint(panel->width(), 0)).x();
    const int left = panel->mapTo(client, QPoint(0, 0)).x();
    EXPECT_LE(right, w->Combo1->x()) << "the recent list covers the reading times";
    EXPECT_EQ(panel->toolTip(), QString()) << "the times are painted whole";
    QLabel *first = Moddrawback::statusPanel(w->StatusBar1, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_LT(first->mapTo(client, QPoint(0, 0)).x(), left) << "the panels keep their order";
    EXPECT_GE(w->Command4->width(), QFontMetrics(w->Command4->font()).horizontalAdvance(w->Command4->text()));
    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_first_size_status"));
    closeWindow(w);
}
} // namespace
