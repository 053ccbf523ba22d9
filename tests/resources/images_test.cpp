// The shipped pictures: each one loads, draws something, and matches the
// size that resources/images/INDEX.md gives for it; the index and the folder
// list the same names.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "platform/render/image.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

fs::path imagesDir() { return hesha::test::resourcesDir() / "images"; }

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(' ');
  auto e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> out;
  std::stringstream in(row.substr(1));
  std::string cell;
  while (std::getline(in, cell, '|')) out.push_back(trim(cell));
  return out;
}

struct Index {
  std::map<std::string, std::string> drawn;  // name -> "W x H"
  std::set<std::string> notDrawn;            // named by screens, no picture yet
};

// Table rows of INDEX.md: three cells (name, size, use) for a drawn picture,
// two (name, use) for one that is not drawn yet. Header rows are skipped.
Index readIndex() {
  Index index;
  std::ifstream in(imagesDir() / "INDEX.md");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("| ", 0) != 0) continue;
    auto row = cells(line);
    if (row.empty() || row[0] == "Name") continue;
    if (row.size() == 3)
      index.drawn[row[0]] = row[1];
    else if (row.size() == 2)
      index.notDrawn.insert(row[0]);
  }
  return index;
}

std::set<std::string> svgNames() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(imagesDir()))
    if (entry.path().extension() == ".svg") names.insert(entry.path().stem().string());
  return names;
}

std::string sizeText(const platform::base::Size& s) {
  std::ostringstream out;
  out << s.width << " x " << s.height;
  return out.str();
}

TEST(Images, EveryPictureLoadsAtItsListedSizeAndDrawsSomething) {
  auto index = readIndex();
  auto names = svgNames();
  ASSERT_FALSE(names.empty());
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    auto image = platform::render::Image::loadFile(imagesDir() / (name + ".svg"), 2.0);
    ASSERT_TRUE(image) << "does not load";
    auto listed = index.drawn.find(name);
    ASSERT_NE(listed, index.drawn.end()) << "missing from INDEX.md";
    EXPECT_EQ(sizeText(image->size()), listed->second);
    bool inked = false;
    for (int y = 0; y < image->pixelHeight() && !inked; ++y)
      for (int x = 0; x < image->pixelWidth() && !inked; ++x) inked = !image->pixel(x, y).isClear();
    EXPECT_TRUE(inked) << "draws nothing";
  }
}

TEST(Images, IndexNamesMatchTheFolder) {
  auto index = readIndex();
  auto names = svgNames();
  for (const auto& [name, size] : index.drawn) EXPECT_TRUE(names.count(name)) << name << " is listed but has no SVG";
  for (const auto& name : index.notDrawn)
    EXPECT_FALSE(names.count(name)) << name << " has an SVG but is listed as not drawn";
}

}  // namespace
