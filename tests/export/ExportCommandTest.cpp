// The seven commands' rules, on a scripted save dialog and clipboard and a
// real file system.
#include "export/ExportCommand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <optional>

#include "platform/base/Exceptions.h"
#include "tests/support/ExportFiles.h"

namespace vitrine {
namespace {

using testing::ReadBytes;
using testing::ScratchFolder;

// Answers each Execute with the next scripted answer: a path and a filter
// position, or a cancel. Keeps what it was shown.
class ScriptedDialog final : public SaveDialog {
 public:
  struct Answer {
    std::optional<std::string> fileName;  // none: cancelled
    int filterIndex = 1;
  };
  bool Execute(SaveDialogProperties& properties) override {
    shown.push_back(properties);
    if (whileOpen) whileOpen();
    const Answer answer = answers.front();
    answers.pop_front();
    if (!answer.fileName) return false;
    properties.FileName = *answer.fileName;
    properties.FilterIndex = answer.filterIndex;
    return true;
  }
  std::deque<Answer> answers;
  std::vector<SaveDialogProperties> shown;
  std::function<void()> whileOpen;
};

class RecordingClipboard final : public Clipboard {
 public:
  bool PlacePicture(const Bitmap32& picture) override {
    if (!free) return false;
    placed = picture;
    ++uses;
    return true;
  }
  bool free = true;
  std::optional<Bitmap32> placed;
  int uses = 0;
};

class ExportCommandTest : public ::testing::Test {
 protected:
  ScriptedDialog dialog_;
  RecordingClipboard clipboard_;
  Bitmap32 full_ = testing::SmoothPicture(40, 30, 1);
  Bitmap32 partial_ = testing::SmoothPicture(48, 36, 2);
  ExportCommand command_{ExportCommandParts{
      .dialog = dialog_,
      .clipboard = clipboard_,
      .fullImage = [this]() -> const Bitmap32& { return full_; },
      .partialImage = [this]() -> const Bitmap32& { return partial_; },
  }};
  ScratchFolder folder_;
};

enum class Format { Bmp, Jpeg };

struct SaveCase {
  const char* name;
  void (*run)(ExportCommand&);
  Format format;
  bool full;
};

class SaveCommand : public ExportCommandTest, public ::testing::WithParamInterface<SaveCase> {};

// The file the command wrote, as a picture: the BMP's pixels, or the
// decoded JPEG.
Bitmap32 Saved(const std::vector<std::uint8_t>& file, Format format) {
  if (format == Format::Jpeg) return testing::DecodeJpeg(file).pixels;
  if (file.size() < 54) return {};
  const int width = file[18] | file[19] << 8;
  const int height = 0x10000 - (file[22] | file[23] << 8);
  Bitmap32 picture(width, height);
  std::memcpy(picture.Bits(), file.data() + 54, picture.PixelCount() * 4);
  return picture;
}

TEST_P(SaveCommand, ShowsItsSettingsAndWritesItsFormatWhateverTheName) {
  const SaveCase& c = GetParam();
  // A JPEG name for BMP bytes and the other way round.
  const std::string path = folder_ / (c.format == Format::Bmp ? "shot.jpg" : "shot.bmp");
  dialog_.answers = {{path, 2}};
  c.run(command_);

  ASSERT_EQ(dialog_.shown.size(), 1u);
  EXPECT_EQ(dialog_.shown[0].DefaultExt, c.format == Format::Bmp ? "bmp" : "jpg");
  EXPECT_EQ(dialog_.shown[0].Filter, c.format == Format::Bmp ? "BMP (*.bmp)|*.bmp|All files (*.*)|*.*"
                                                             : "JPG (*.jpg)|*.jpg|All files (*.*)|*.*");
  const std::vector<std::uint8_t> file = ReadBytes(path);
  ASSERT_GE(file.size(), 2u);
  EXPECT_EQ(file[0], c.format == Format::Bmp ? 'B' : 0xFF);
  EXPECT_EQ(file[1], c.format == Format::Bmp ? 'M' : 0xD8);
  const Bitmap32& expected = c.full ? full_ : partial_;
  const Bitmap32 saved = Saved(file, c.format);
  ASSERT_EQ(saved.Width(), expected.Width());
  ASSERT_EQ(saved.Height(), expected.Height());
  if (c.format == Format::Bmp) {
    EXPECT_EQ(saved, expected);
  } else {
    EXPECT_LT(testing::MeanChannelDifference(saved, expected), 2.0);
  }
  EXPECT_EQ(command_.SaveDialog1.FileName, path);
  EXPECT_EQ(command_.SaveDialog1.FilterIndex, 2);
}

TEST_P(SaveCommand, CancellingTouchesNothingAndForgetsNothing) {
  const std::string kept = folder_ / "kept.bmp";
  testing::WriteBytes(kept, "kept");
  command_.SaveDialog1.FileName = kept;
  command_.SaveDialog1.FilterIndex = 2;
  dialog_.answers = {{std::nullopt, 1}};
  GetParam().run(command_);
  EXPECT_EQ(ReadBytes(kept), testing::Hex("6B657074"));
  EXPECT_EQ(testing::Names(folder_.Path()), std::vector<std::string>{"kept.bmp"});
  EXPECT_EQ(command_.SaveDialog1.FileName, kept);
  EXPECT_EQ(command_.SaveDialog1.FilterIndex, 2);
  EXPECT_FALSE(clipboard_.placed);
}

TEST_P(SaveCommand, ThePictureIsTakenWhenTheDialogHasClosed) {
  const std::string path = folder_ / "late.x";
  dialog_.answers = {{path, 1}};
  const Bitmap32 later = testing::SmoothPicture(20, 10, 3);
  dialog_.whileOpen = [&] { (GetParam().full ? full_ : partial_) = later; };
  GetParam().run(command_);
  const Bitmap32 saved = Saved(ReadBytes(path), GetParam().format);
  EXPECT_EQ(saved.Width(), 20);
  EXPECT_EQ(saved.Height(), 10);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SaveCommand,
    ::testing::Values(SaveCase{"ToBmp", [](ExportCommand& c) { c.SaveAsBmp(ExportPicture::Full); }, Format::Bmp, true},
                      SaveCase{"PartialBmp", [](ExportCommand& c) { c.SaveAsBmp(ExportPicture::Partial); }, Format::Bmp,
                               false},
                      SaveCase{"ToJpg", [](ExportCommand& c) { c.SaveAsJpeg(true); }, Format::Jpeg, true},
                      SaveCase{"PartialJpg", [](ExportCommand& c) { c.SaveAsJpeg(false); }, Format::Jpeg, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ExportCommandTest, TheDialogRemembersTheLastAcceptedPathAndFilterAcrossFormats) {
  EXPECT_EQ(command_.SaveDialog1.DefaultExt, "bmp");
  EXPECT_EQ(command_.SaveDialog1.Filter, "BMP (*.bmp)|*.bmp|All files (*.*)|*.*");
  EXPECT_EQ(command_.SaveDialog1.FileName, "");
  EXPECT_EQ(command_.SaveDialog1.FilterIndex, 1);

  const std::string path = folder_ / "both.bmp";
  dialog_.answers = {{path, 2}, {path, 2}, {std::nullopt, 1}, {std::nullopt, 1}};
  command_.SaveAsBmp(ExportPicture::Full);
  command_.SaveAsJpeg(true);  // accepted unchanged: JPEG bytes in the .bmp
  command_.SaveAsBmp(ExportPicture::Partial);
  command_.SaveAsJpeg(false);
  ASSERT_EQ(dialog_.shown.size(), 4u);
  EXPECT_EQ(dialog_.shown[0].FileName, "");
  EXPECT_EQ(dialog_.shown[0].FilterIndex, 1);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(dialog_.shown[i].FileName, path) << i;
    EXPECT_EQ(dialog_.shown[i].FilterIndex, 2) << i;
  }
  const std::vector<std::uint8_t> file = ReadBytes(path);
  ASSERT_GE(file.size(), 2u);
  EXPECT_EQ(file[0], 0xFF);
  EXPECT_EQ(file[1], 0xD8);
}

TEST_F(ExportCommandTest, EmptyPictures) {
  full_ = Bitmap32();
  partial_ = Bitmap32(5, 0);
  // BMP: a well-formed 54-byte file.
  dialog_.answers = {{folder_ / "empty.bmp", 1}, {folder_ / "empty.jpg", 1}, {folder_ / "empty2.jpg", 1}};
  command_.SaveAsBmp(ExportPicture::Full);
  EXPECT_EQ(ReadBytes(folder_ / "empty.bmp").size(), 54u);
  // JPEG: a plain failure, no file.
  for (const bool full : {true, false}) {
    try {
      command_.SaveAsJpeg(full);
      ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "There is no picture to save");
    }
  }
  EXPECT_EQ(testing::Names(folder_.Path()), std::vector<std::string>{"empty.bmp"});
  // The clipboard is emptied by them.
  command_.CopyToClipboard(ExportPicture::Partial);
  ASSERT_TRUE(clipboard_.placed);
  EXPECT_TRUE(clipboard_.placed->Empty());
}

TEST_F(ExportCommandTest, ClipboardCommandsPlaceTheirPictureOrFailWhenItCannotBeTaken) {
  command_.CopyToClipboard(ExportPicture::Full);
  ASSERT_TRUE(clipboard_.placed);
  EXPECT_EQ(*clipboard_.placed, full_);
  command_.CopyToClipboard(ExportPicture::Partial);
  EXPECT_EQ(*clipboard_.placed, partial_);

  clipboard_.free = false;
  clipboard_.placed.reset();
  for (const ExportPicture picture : {ExportPicture::Full, ExportPicture::Partial}) {
    try {
      command_.CopyToClipboard(picture);
      ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Cannot open clipboard");
      EXPECT_EQ(ErrorBoxText(e.what()), "Cannot open clipboard.");
    }
  }
  EXPECT_FALSE(clipboard_.placed);
  EXPECT_TRUE(dialog_.shown.empty());
}

}  // namespace
}  // namespace vitrine
