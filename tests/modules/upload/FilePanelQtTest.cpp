#include "platform/linux/FilePanelQt.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>

namespace fernwick::test {
namespace {

    // Plays the person at the dialogs: each step waits until a modal window of its kind is active,
    // then acts on it. The next step is armed before the current one acts, so that a dialog the
    // action opens (the overwrite question) is found too.
    class Person {
    public:
        using Step = std::function<void(QWidget*)>;

        void then(Step step) { m_steps.push_back(std::move(step)); }

        void start()
        {
            m_timer.setInterval(10);
            QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
            m_timer.start();
        }

        [[nodiscard]] bool finished() const { return m_steps.empty(); }

    private:
        void poll()
        {
            QWidget* modal = QApplication::activeModalWidget();
            if (m_steps.empty() || !modal || modal == m_lastActedOn.data())
                return;
            m_lastActedOn = modal;
            Step step = std::move(m_steps.front());
            m_steps.pop_front();
            step(modal);
        }

        QTimer m_timer;
        std::deque<Step> m_steps;
        // Guarded: a dialog is a stack object of the panel, so the next one may well be built at the
        // address of the one acted on before; once that one is gone, the pointer is null.
        QPointer<QWidget> m_lastActedOn;
    };

    QLineEdit* nameField(QWidget* dialog)
    {
        auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
        EXPECT_TRUE(field) << "the file dialog has no name field";
        return field;
    }

    void typeAndAccept(QWidget* dialog, QString const& text)
    {
        auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
        ASSERT_TRUE(fileDialog);
        if (auto* field = nameField(dialog))
            field->setText(text);
        // accept() is protected; the dialog's slot is what its Open or Save button calls. Queued, so
        // that the poll returns first: a timer does not fire again while its own slot runs, and the
        // overwrite question opens inside accept().
        QMetaObject::invokeMethod(fileDialog, "accept", Qt::QueuedConnection);
    }

    class FilePanelQtTest : public ::testing::Test {
    protected:
        TemporaryHome m_home;
        platform::FilePanelQt m_panel;
        Person m_person;
    };

    TEST_F(FilePanelQtTest, OpenPanelAnswersTheChosenFile)
    {
        auto const path = m_home.path() / "chosen file.txt";
        std::ofstream(path) << "content";

        m_person.then([&](QWidget* dialog) {
            auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
            ASSERT_TRUE(fileDialog);
            EXPECT_EQ(fileDialog->acceptMode(), QFileDialog::AcceptOpen);
            EXPECT_EQ(fileDialog->fileMode(), QFileDialog::ExistingFile);
            EXPECT_TRUE(
                fileDialog->nameFilters().isEmpty() || fileDialog->nameFilters() == QStringList { "All Files (*)" });
            typeAndAccept(dialog, QString::fromStdString(path.string()));
        });
        m_person.start();
        EXPECT_EQ(m_panel.chooseFileToOpen(), path);
        EXPECT_TRUE(m_person.finished());
    }

    TEST_F(FilePanelQtTest, CancelledPanelsAnswerNothing)
    {
        m_person.then([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
        m_person.then([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
        m_person.start();
        EXPECT_EQ(m_panel.chooseFileToOpen(), std::nullopt);
        EXPECT_EQ(m_panel.chooseFileToSave("Select Location", "report.pdf"), std::nullopt);
        EXPECT_TRUE(m_person.finished());
    }

    TEST_F(FilePanelQtTest, SavePanelShowsTitleAndNameAndAsksBeforeReplacing)
    {
        auto const existing = m_home.path() / "report.pdf";
        std::ofstream(existing) << "old";

        bool asked = false;
        m_person.then([&](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), "Select Location");
            auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
            ASSERT_TRUE(fileDialog);
            EXPECT_EQ(fileDialog->acceptMode(), QFileDialog::AcceptSave);
            if (auto* field = nameField(dialog)) {
                EXPECT_EQ(field->text(), "report.pdf");
            }
            typeAndAccept(dialog, QString::fromStdString(existing.string()));
        });
        m_person.then([&](QWidget* question) {
            auto* box = qobject_cast<QMessageBox*>(question);
            ASSERT_TRUE(box) << "no question before replacing the file";
            asked = true;
            box->button(QMessageBox::Yes)->click();
        });
        m_person.start();
        EXPECT_EQ(m_panel.chooseFileToSave("Select Location", "report.pdf"), existing);
        EXPECT_TRUE(asked);
    }

}
}
