#include "platform/linux/FilePanelQt.h"

#include "platform/Ports.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QStringList>

namespace fernwick::platform {

namespace {

    // The dialog's answer as a path in the file system's own encoding.
    std::optional<std::filesystem::path> chosenPath(QFileDialog& dialog)
    {
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        QStringList const files = dialog.selectedFiles();
        if (files.isEmpty() || files.first().isEmpty())
            return std::nullopt;
        QByteArray const encoded = QFile::encodeName(files.first());
        return std::filesystem::path(std::string(encoded.constData(), static_cast<std::size_t>(encoded.size())));
    }

}

std::optional<std::filesystem::path> FilePanelQt::chooseFileToOpen()
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return chosenPath(dialog);
}

std::optional<std::filesystem::path> FilePanelQt::chooseFileToSave(
    std::string const& title, std::string const& suggestedName)
{
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog asks before an existing file is replaced; that confirmation stays on, whatever
    // the desktop's default.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.selectFile(QString::fromStdString(suggestedName));
    return chosenPath(dialog);
}

FERNWICK_PROVIDE_PORT(FilePanel, FilePanelQt)

}
