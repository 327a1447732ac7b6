// The save dialog over Qt's file dialog, driven through its interface: the
// test finds the open dialog, reads what it shows and types into it.
#include "platform/qt/QtSaveDialog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/qt/ErrorBox.h"
#include "tests/support/ExportFiles.h"

namespace vitrine {
namespace {

using testing::ScratchFolder;

struct Shown {
  bool open = false;
  bool modal = false;
  bool platformDialog = false;
  QStringList types;
  int typeIndex = -1;
  QString name;
  QString folder;
};

class QtSaveDialogTest : public ::testing::Test {
 protected:
  // Runs Execute while `act` works the open dialog: it types, chooses and
  // ends it.
  bool Run(SaveDialogProperties& properties, std::function<void(QFileDialog&, QLineEdit&, QComboBox&)> act) {
    shown_ = {};
    QTimer::singleShot(0, [&, act] {
      QFileDialog* dialog = nullptr;
      if (!QTest::qWaitFor(
              [&] { return (dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) != nullptr; })) {
        return;
      }
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      if (name == nullptr || types == nullptr) {
        dialog->reject();
        return;
      }
      shown_.open = true;
      shown_.modal = dialog->isModal();
      shown_.platformDialog = PlatformDialogScope::AnyOpen();
      for (int i = 0; i < types->count(); ++i) shown_.types << types->itemText(i);
      shown_.typeIndex = types->currentIndex();
      shown_.name = name->text();
      shown_.folder = dialog->directory().absolutePath();
      act(*dialog, *name, *types);
    });
    return dialog_.Execute(properties);
  }

  // Puts `text` in the name field at once, as a paste does: typed key by
  // key into a folder the dialog is still reading, a path makes it select
  // the folders on the way.
  static void Type(QLineEdit& name, const QString& text) { name.setText(text); }
  // Presses the dialog's Save button once the dialog names one file.
  static void Accept(QLineEdit& name) {
    QFileDialog* dialog = qobject_cast<QFileDialog*>(name.window());
    auto* buttons = dialog == nullptr ? nullptr : dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* save = buttons == nullptr ? nullptr : buttons->button(QDialogButtonBox::Save);
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const QStringList files = dialog->selectedFiles();
      return save->isEnabled() && files.size() == 1 && !QFileInfo(files.first()).isDir();
    })) << dialog->selectedFiles().join(QLatin1Char(',')).toStdString();
    QTest::mouseClick(save, Qt::LeftButton);
  }

  QtSaveDialog dialog_;
  Shown shown_;
  ScratchFolder folder_;
};

SaveDialogProperties Bmp(const std::string& fileName = {}, int filterIndex = 1) {
  return {"bmp", "BMP (*.bmp)|*.bmp|All files (*.*)|*.*", fileName, filterIndex};
}

TEST_F(QtSaveDialogTest, ShowsTheFilterPairsAndAddsTheDefaultExtension) {
  struct NameCase {
    const char* typed;
    int filterIndex;
    const char* saved;
  };
  for (const NameCase c : {NameCase{"shot", 1, "shot.bmp"}, NameCase{"shot", 2, "shot.bmp"},
                           NameCase{"shot.png", 1, "shot.png"}, NameCase{"two.dots.x", 1, "two.dots.x"}}) {
    SCOPED_TRACE(c.typed);
    SaveDialogProperties properties = Bmp(folder_ / "first.bmp", c.filterIndex);
    const bool accepted = Run(properties, [&](QFileDialog&, QLineEdit& name, QComboBox&) {
      Type(name, QString::fromStdString(folder_ / c.typed));
      Accept(name);
    });
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(shown_.modal);
    EXPECT_TRUE(shown_.platformDialog);
    EXPECT_EQ(shown_.types, (QStringList{"BMP (*.bmp)", "All files (*.*)"}));
    EXPECT_EQ(shown_.typeIndex, c.filterIndex - 1);
    EXPECT_EQ(properties.FileName, folder_ / c.saved);
    EXPECT_EQ(properties.FilterIndex, c.filterIndex);
    EXPECT_FALSE(PlatformDialogScope::AnyOpen());
  }
}

TEST_F(QtSaveDialogTest, OpensOnTheLastPathUnchangedAndKeepsTheChosenFilter) {
  // The path of a BMP save shown by a JPEG dialog keeps its extension.
  const std::string last = folder_ / "last.bmp";
  SaveDialogProperties properties{"jpg", "JPG (*.jpg)|*.jpg|All files (*.*)|*.*", last, 1};
  ASSERT_TRUE(Run(properties, [&](QFileDialog&, QLineEdit& name, QComboBox&) { Accept(name); }));
  EXPECT_EQ(shown_.name, "last.bmp");
  EXPECT_EQ(shown_.folder.toStdString(), folder_.Path());
  EXPECT_EQ(shown_.types, (QStringList{"JPG (*.jpg)", "All files (*.*)"}));
  EXPECT_EQ(properties.FileName, last);

  // Choosing "All files" is remembered as position 2.
  ASSERT_TRUE(Run(properties, [&](QFileDialog&, QLineEdit& name, QComboBox& types) {
    types.setCurrentIndex(1);
    emit types.activated(1);
    Type(name, QStringLiteral("other"));
    Accept(name);
  }));
  EXPECT_EQ(properties.FileName, folder_ / "other.jpg");
  EXPECT_EQ(properties.FilterIndex, 2);
}

TEST_F(QtSaveDialogTest, AnExistingFileIsTakenWithoutAQuestion) {
  const std::string existing = folder_ / "existing.bmp";
  testing::WriteBytes(existing, "old");
  SaveDialogProperties properties = Bmp();
  bool questioned = false;
  ASSERT_TRUE(Run(properties, [&](QFileDialog&, QLineEdit& name, QComboBox&) {
    Type(name, QString::fromStdString(existing));
    // A question would be a modal box over the dialog; answer it to go on.
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        questioned = true;
        box->accept();
      }
    });
    Accept(name);
  }));
  EXPECT_FALSE(questioned);
  EXPECT_EQ(properties.FileName, existing);
}

TEST_F(QtSaveDialogTest, CancellingChangesNothing) {
  SaveDialogProperties properties = Bmp(folder_ / "kept.bmp", 2);
  EXPECT_FALSE(Run(properties, [&](QFileDialog& dialog, QLineEdit& name, QComboBox& types) {
    Type(name, QStringLiteral("typed"));
    types.setCurrentIndex(0);
    dialog.reject();
  }));
  EXPECT_TRUE(shown_.open);
  EXPECT_EQ(properties.FileName, folder_ / "kept.bmp");
  EXPECT_EQ(properties.FilterIndex, 2);
  EXPECT_FALSE(PlatformDialogScope::AnyOpen());
}

// Qt shows a name in another encoding than UTF-8 with U+FFFD in place of
// its odd bytes; the path saved to is the one on the disk that it shows.
TEST_F(QtSaveDialogTest, NamesInAnotherEncodingKeepTheirBytes) {
  const std::string folder = folder_ / "d\xe9j\xe0";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string existing = folder + "/\xe9t\xe9.bmp";
  testing::WriteBytes(existing, "old");
  // A name that Qt shows as another one does: not the file meant.
  testing::WriteBytes(folder_ / "\xe8t\xe8.bmp", "other");
  testing::WriteBytes(folder_ / "\xe9t\xe9.bmp", "other");
  const auto shown = [](const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); };
  struct Case {
    const char* name;
    std::string last;   // the path the dialog opens on
    std::string typed;  // empty: accepted as shown
    std::string saved;
  };
  const Case cases[] = {
      {"existing file typed as shown", "", existing, existing},
      {"new file in the folder typed as shown", "", folder + "/new.bmp", folder + "/new.bmp"},
      {"last path accepted unchanged", folder + "/\xe8.bmp", "", folder + "/\xe8.bmp"},
      {"last path without its extension", folder + "/\xe8", "", folder + "/\xe8.bmp"},
      {"existing file chosen over the last path", folder + "/\xe8.bmp", existing, existing},
      {"two names shown alike stay as shown", "", folder_ / "\xe8t\xe8.bmp",
       QFile::encodeName(shown(folder_ / "\xe8t\xe8.bmp")).toStdString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveDialogProperties properties = Bmp(c.last);
    ASSERT_TRUE(Run(properties, [&](QFileDialog&, QLineEdit& name, QComboBox&) {
      if (!c.typed.empty()) Type(name, shown(c.typed));
      Accept(name);
    }));
    EXPECT_EQ(properties.FileName, c.saved);
  }
}

TEST(SaveDialogFilter, PairsOfDescriptionAndPatterns) {
  const auto pairs = ParseSaveDialogFilter("Pictures (*.bmp;*.dib)|*.bmp; *.dib|All files (*.*)|*.*|Dangling");
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].description, "Pictures (*.bmp;*.dib)");
  EXPECT_EQ(pairs[0].patterns, (std::vector<std::string>{"*.bmp", "*.dib"}));
  EXPECT_EQ(pairs[1].description, "All files (*.*)");
  EXPECT_EQ(pairs[1].patterns, std::vector<std::string>{"*.*"});
  EXPECT_TRUE(ParseSaveDialogFilter("").empty());
}

}  // namespace
}  // namespace vitrine
