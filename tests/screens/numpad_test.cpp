/*
 * Puts the numeric pad in a real window, checks the size and place of its keys, then clicks each
 * key and compares what arrives on the channel. The pad outlives a single call and stays bound to
 * the channel it was created with, so the test passes PadChan() before it tries another channel.
 */
#include <thread>

#include <QPushButton>
#include <QTest>

#include "fixture.h"
#include "screens/numpad/numpad.h"

namespace ecran::testing {
namespace {

using screensupport::WaitUntil;

using NumPadTest = WindowTest;

QPushButton* Key(QWidget* pad, const char* label) {
    return pad->findChild<QPushButton*>(QStringLiteral("pad_") + QString::fromUtf8(label));
}

TEST_F(NumPadTest, KeysSendTheirLabelsOnTheFirstChannel) {
    QWidget* pad = numpad::GetNumPad(&PadChan());
    static_cast<QVBoxLayout*>(window->centralWidget()->layout())->addWidget(pad);
    ASSERT_TRUE(WaitUntil([&] { return pad->isVisible(); }));

    // This order is also the click order and the expected order of reception.
    const std::vector<std::string> labels = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "0", "C", ".", "E"};
    for (const auto& label : labels) {
        QPushButton* key = Key(pad, label.c_str());
        ASSERT_NE(key, nullptr) << label;
        EXPECT_EQ(key->text().toStdString(), label);
        EXPECT_GE(key->width(), numpad::PaveButtonSize) << label;
        EXPECT_GE(key->height(), numpad::PaveButtonSize) << label;
        EXPECT_EQ(key->property("importance").toString(), "warning");
    }
    // The tall key spans the four rows.
    EXPECT_GE(Key(pad, "E")->width(), numpad::EnterKeyMinWidth);
    EXPECT_EQ(Key(pad, "E")->geometry().top(), Key(pad, "7")->geometry().top());
    EXPECT_EQ(Key(pad, "E")->geometry().bottom(), Key(pad, "0")->geometry().bottom());
    EXPECT_LT(Key(pad, "7")->geometry().top(), Key(pad, "4")->geometry().top());
    EXPECT_LT(Key(pad, "0")->geometry().left(), Key(pad, "C")->geometry().left());

    // A later call with another channel gives the same pad, still on the first channel.
    support::Chan<std::string> other;
    EXPECT_EQ(numpad::GetNumPad(&other), pad);

    std::vector<std::string> received;
    // Receives on a second thread while this one clicks. The received list is read only after the
    // join, so it needs no lock.
    std::thread monitor([&] {
        for (size_t i = 0; i < labels.size(); ++i) {
            auto text = PadChan().RecvFor(std::chrono::seconds(5));
            // Five seconds without a label end the thread, so a lost key gives a failed comparison
            // and not a join that hangs.
            if (!text) {
                return;
            }
            received.push_back(*text);
        }
    });
    for (const auto& label : labels) {
        QTest::mouseClick(Key(pad, label.c_str()), Qt::LeftButton);
    }
    monitor.join();
    EXPECT_EQ(received, labels);
    EXPECT_FALSE(other.TryRecv().has_value());
}

}  // namespace
}  // namespace ecran::testing
