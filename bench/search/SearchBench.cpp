// The offline model tree search over 1,000 sub-model descriptions of about 20 kB each (20 MB),
// in files per second, against `grep -l -F` over the same files in the same run. Four
// searches: a text in no file (every file read to its end), an order number in the last
// element of a few files and of every file, and a text that only the letter case hides from
// grep. Each is run
// with the quick scan and with the XML reader alone.
//   bench_search [RUNS]   (default 7; the median of the runs is printed)

#include "search/StructureSearch.h"

#include "platform/log/Log.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sparescope::search::SearchQuery;
using sparescope::search::StructureSearch;

constexpr int FILES = 1000;
constexpr std::size_t FILE_BYTES = 20 * 1000;

// A description as the authoring tool writes one: occurrences with their properties and
// user-defined properties, the last one with order number ZX-<file>-LAST.
std::string Description(int file) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Model DisplayName=\"Sub " +
                    std::to_string(file) + "\" DataType=\"Assembly\" IsBuyPart=\"No\">\n" +
                    "  <Property DisplayName=\"Description\" Value=\"Geared motor GM-" +
                    std::to_string(file) + ", 1.5 kW\"/>\n";
  int part = 0;
  while (xml.size() + 900 < FILE_BYTES) {
    const std::string n = std::to_string(file) + "-" + std::to_string(part++);
    xml += "  <Occurrence DisplayName=\"Part " + n +
           "\" DataType=\"Part\" IsBuyPart=\"Yes\" GUID=\"3f1c9a2e-0000-4000-8000-" + n +
           "\">\n"
           "    <Property DisplayName=\"Description\" Value=\"Hexagon bolt M8 x 25, 8.8\"/>\n"
           "    <Property DisplayName=\"Order Number\" Value=\"HB-" +
           n +
           "\"/>\n"
           "    <Property DisplayName=\"Dimension\" Value=\"25 x 13 x 13\" Units=\"mm\"/>\n"
           "    <Property DisplayName=\"Weight\" Value=\"12.4\" Units=\"g\"/>\n"
           "    <UDPs>\n"
           "      <UDP DisplayName=\"Material\" Value=\"Steel 8.8, zinc plated\"/>\n"
           "      <UDP DisplayName=\"German name\" Value=\"Sechskantschraube\"/>\n"
           "    </UDPs>\n"
           "  </Occurrence>\n";
  }
  xml +=
      "  <Occurrence DisplayName=\"Last\" DataType=\"Part\" IsBuyPart=\"Yes\">\n"
      "    <Property DisplayName=\"Order Number\" Value=\"ZX-" +
      std::to_string(file) + "-LAST\"/>\n  </Occurrence>\n</Model>\n";
  return xml;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Seconds(const std::function<void()>& work) {
  const auto begin = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  sparescope::platform::Log::SetStderr(false);
  char pattern[] = "/tmp/bench-search-XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path data = fs::path(pattern) / "model" / "data";
  std::vector<std::string> folders{"/"};
  std::string fileList;
  std::uintmax_t bytes = 0;
  for (int i = 0; i < FILES; ++i) {
    char folder[16];
    std::snprintf(folder, sizeof folder, "%06d", i + 1);
    const fs::path file = i == 0 ? data / "info.xml" : data / folder / "info.xml";
    fs::create_directories(file.parent_path());
    const std::string xml = Description(i);
    std::ofstream(file, std::ios::binary) << xml;
    bytes += xml.size();
    if (i > 0) {
      folders.push_back(std::string("/") + folder + "/");
    }
    fileList += " '" + file.string() + "'";
  }
  std::printf("%d descriptions, %.1f MB, %d runs (medians)\n", FILES, bytes / 1e6, runs);

  struct Search {
    const char* what;
    SearchQuery query;
    const char* grepText;
    int expected;
  } searches[] = {
      {"text in no file", {"Description", "turbine", false}, "turbine", 0},
      {"order number at the end of 11 files", {"Order Number", "zx-99", false}, "ZX-99", 11},
      {"order number at the end of every file", {"Order Number", "-last", false}, "-LAST", FILES},
      {"text in another letter case",
       {"Description", "GEARED MOTOR", false},
       "GEARED MOTOR",
       FILES},
  };
  std::printf("%-40s %14s %14s %14s %8s %8s\n", "search", "ours files/s", "reader files/s",
              "grep files/s", "ours/grep", "reader/grep");
  for (const Search& s : searches) {
    std::vector<double> ours;
    std::vector<double> reader;
    std::vector<double> grep;
    int found = 0;
    for (int run = 0; run < runs; ++run) {
      ours.push_back(Seconds([&] {
        const std::vector<bool> hits = StructureSearch::SearchOffline(data, folders, s.query);
        found = static_cast<int>(std::count(hits.begin(), hits.end(), true));
      }));
      reader.push_back(Seconds([&] {
        int n = 0;
        for (std::size_t i = 0; i < folders.size(); ++i) {
          const fs::path file =
              i == 0 ? data / "info.xml" : data / folders[i].substr(1) / "info.xml";
          n += StructureSearch::TestFile(file, s.query, false) ==
               sparescope::search::FileResult::Match;
        }
        found = std::min(found, n) == found ? found : -1;
      }));
      const std::string command =
          std::string("grep -l -F -e '") + s.grepText + "'" + fileList + " > /dev/null";
      grep.push_back(Seconds([&] {
        if (std::system(command.c_str()) == -1) {
          std::perror("grep");
        }
      }));
    }
    const double o = FILES / Median(ours);
    const double r = FILES / Median(reader);
    const double g = FILES / Median(grep);
    std::printf("%-40s %14.0f %14.0f %14.0f %8.2f %8.2f%s\n", s.what, o, r, g, o / g, r / g,
                found == s.expected ? "" : "  (wrong number found)");
  }
  fs::remove_all(pattern);
  return 0;
}
