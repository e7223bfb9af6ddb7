// The application in a real SDL window on an X server of its own (Xvfb), driven with real X
// events (xdotool): a double click on a part of the demo gear pump selects it, the log says
// so, and the window's picture shows the part green where it was not green before.
//
// Where to click comes from the application itself: a run that selects the base plate by its
// list row paints the plate green, and the click goes to the point of that green area that is
// farthest from its edges, so it lands on the plate whatever the exact framing.

#include "DemoFolder.h"
#include "platform/image/Image.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace sparescope::testing {
namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
constexpr const char* BASE_PLATE = "Welded base plate";

using Clock = std::chrono::steady_clock;

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A child process, its standard output and error going to a file. It is killed when the
// object goes away still running.
class Process {
 public:
  // args[0] is looked up on PATH. extraEnvironment: "NAME=value" entries added to ours.
  Process(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment,
          const std::filesystem::path& output) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment(extraEnvironment);
    for (char** entry = environ; *entry; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('=') + 1);
      const bool replaced = std::any_of(environment.begin(), environment.end(),
                                        [&](const std::string& e) { return e.starts_with(name); });
      if (!replaced) {
        environment.push_back(text);
      }
    }
    std::vector<char*> envp;
    for (const std::string& entry : environment) {
      envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      pid = -1;
      startError = std::strerror(error);
    }
  }
  ~Process() {
    if (Running()) {
      ::kill(pid, SIGKILL);
      Wait(std::chrono::seconds(5));
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return pid > 0; }
  const std::string& StartError() const { return startError; }
  bool Running() {
    Reap(WNOHANG);
    return pid > 0 && !status;
  }
  // The exit code, or nothing when the process did not end within timeout (or died of a
  // signal).
  std::optional<int> Wait(Clock::duration timeout) {
    const auto end = Clock::now() + timeout;
    while (Running() && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!status || !WIFEXITED(*status)) {
      return std::nullopt;
    }
    return WEXITSTATUS(*status);
  }
  void Stop() {
    if (Running()) {
      ::kill(pid, SIGTERM);
      if (!Wait(std::chrono::seconds(5))) {
        ::kill(pid, SIGKILL);
        Wait(std::chrono::seconds(5));
      }
    }
  }

 private:
  void Reap(int options) {
    if (pid <= 0 || status) {
      return;
    }
    int value = 0;
    if (::waitpid(pid, &value, options) == pid) {
      status = value;
    }
  }

  pid_t pid = -1;
  std::optional<int> status;
  std::string startError;
};

// Waits until the file holds text; false after timeout.
bool WaitForText(const std::filesystem::path& file, const std::string& text,
                 Clock::duration timeout, Process& writer) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    if (ReadText(file).find(text) != std::string::npos) {
      return true;
    }
    if (!writer.Running()) {
      return ReadText(file).find(text) != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  bool Greenish(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                          4;
    const int r = rgba[i];
    const int g = rgba[i + 1];
    const int b = rgba[i + 2];
    return g >= r + 24 && g >= b + 24;
  }
  // Greenish pixels among the (2 * radius + 1)^2 around a point.
  double GreenShare(int cx, int cy, int radius) const {
    int green = 0;
    int all = 0;
    for (int y = cy - radius; y <= cy + radius; ++y) {
      for (int x = cx - radius; x <= cx + radius; ++x) {
        if (x >= 0 && y >= 0 && x < width && y < height) {
          ++all;
          green += Greenish(x, y) ? 1 : 0;
        }
      }
    }
    return all ? static_cast<double>(green) / all : 0.0;
  }
};

std::optional<Picture> Load(const std::filesystem::path& file) {
  const auto image = platform::ReadImage(file);
  if (!image) {
    return std::nullopt;
  }
  return Picture{image->width, image->height, image->pixels};
}

struct Point {
  int x = 0;
  int y = 0;
  int depth = 0;  // pixels to the nearest pixel that is not green
};

// The green pixel farthest from every pixel that is not green (chessboard distance, two
// passes), in the rows between top and bottom: the middle of the largest green area.
Point DeepestGreen(const Picture& picture, int top, int bottom) {
  const int w = picture.width;
  const int h = picture.height;
  std::vector<int> distance(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  auto at = [&](int x, int y) -> int& {
    return distance[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                    static_cast<std::size_t>(x)];
  };
  constexpr int FAR = 1 << 20;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool inside = y >= top && y < bottom && picture.Greenish(x, y);
      int d = inside ? FAR : 0;
      if (inside) {
        for (const auto& [dx, dy] : {std::pair{-1, 0}, {-1, -1}, {0, -1}, {1, -1}}) {
          const int nx = x + dx;
          const int ny = y + dy;
          d = std::min(d, (nx < 0 || ny < 0 || nx >= w) ? 1 : at(nx, ny) + 1);
        }
      }
      at(x, y) = d;
    }
  }
  Point best;
  for (int y = h - 1; y >= 0; --y) {
    for (int x = w - 1; x >= 0; --x) {
      int d = at(x, y);
      if (d == 0) {
        continue;
      }
      for (const auto& [dx, dy] : {std::pair{1, 0}, {1, 1}, {0, 1}, {-1, 1}}) {
        const int nx = x + dx;
        const int ny = y + dy;
        d = std::min(d, (nx < 0 || nx >= w || ny >= h) ? 1 : at(nx, ny) + 1);
      }
      at(x, y) = d;
      if (d > best.depth) {
        best = {x, y, d};
      }
    }
  }
  return best;
}

// An X server of its own on a display number it picks itself.
class XServer {
 public:
  explicit XServer(const std::filesystem::path& log) {
    // Not close-on-exec: Xvfb inherits the writing end.
    int fds[2];
    if (::pipe(fds) != 0) {
      error = "pipe failed";
      return;
    }
    server.emplace(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 std::to_string(WIDTH) + "x" + std::to_string(HEIGHT) + "x24",
                                 "-nolisten", "tcp"},
        std::vector<std::string>{}, log);
    ::close(fds[1]);
    if (!server->Started()) {
      error = "Xvfb could not be started: " + server->StartError();
      ::close(fds[0]);
      return;
    }
    // Xvfb writes its display number, then a newline, once it accepts clients.
    std::string number;
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end && number.find('\n') == std::string::npos) {
      pollfd wait{fds[0], POLLIN, 0};
      if (::poll(&wait, 1, 200) > 0) {
        char buffer[16];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0) {
          break;
        }
        number.append(buffer, static_cast<std::size_t>(got));
      }
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      error = "Xvfb reported no display: " + ReadText(log);
      return;
    }
    display = ":" + number.substr(0, number.find('\n'));
  }
  ~XServer() {
    if (server) {
      server->Stop();
    }
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  std::string display;
  std::string error;

 private:
  std::optional<Process> server;
};

class RealWindowPickTest : public ::testing::Test {
 protected:
  std::vector<std::string> View(const std::string& screenshot) const {
    return {SPARESCOPE_APP,
            "--view",
            demo.DataUrl(),
            "--size",
            std::to_string(WIDTH) + "x" + std::to_string(HEIGHT),
            "--screenshot",
            (out.Path() / screenshot).string(),
            "--timeout",
            "120"};
  }
  // In a sanitizer build the leak check leaves out what the X11 backend's system libraries
  // keep until exit.
  std::vector<std::string> Env() const {
    return {"DISPLAY=" + x->display, std::string("LSAN_OPTIONS=suppressions=") + LEAK_SUPPRESSIONS +
                                         ":print_suppressions=0"};
  }

  // Runs the application to its end; the log's text, or a failure.
  ::testing::AssertionResult RunToEnd(const std::vector<std::string>& args,
                                      const std::string& name) {
    const std::filesystem::path log = out.Path() / (name + ".log");
    Process app(args, Env(), log);
    if (!app.Started()) {
      return ::testing::AssertionFailure() << "cannot start " << args[0];
    }
    const auto code = app.Wait(std::chrono::seconds(180));
    if (code != 0) {
      return ::testing::AssertionFailure()
             << name << " ended with " << (code ? std::to_string(*code) : "no exit code") << ":\n"
             << ReadText(log);
    }
    return ::testing::AssertionSuccess();
  }

  // Runs an X client to its end (xdotool); its output, or nothing when it failed.
  std::optional<std::string> RunClient(const std::vector<std::string>& args) {
    const std::filesystem::path log = out.Path() / "client.log";
    Process client(args, Env(), log);
    if (!client.Started()) {
      ADD_FAILURE() << args[0] << " could not be started (" << client.StartError()
                    << "); scripts/install-deps.sh installs it";
      return std::nullopt;
    }
    const auto code = client.Wait(std::chrono::seconds(30));
    if (code != 0) {
      ADD_FAILURE() << args[1] << " failed: " << ReadText(log);
      return std::nullopt;
    }
    return ReadText(log);
  }

  void SetUp() override {
    ASSERT_TRUE(demo.written);
    x.emplace(out.Path() / "xvfb.log");
    ASSERT_TRUE(x->error.empty()) << x->error << " (scripts/install-deps.sh installs Xvfb)";
  }

  TempHome home;  // the application's settings and log go here too
  TempDir out;
  DemoFolder demo;
  std::optional<XServer> x;
};

TEST_F(RealWindowPickTest, ADoubleClickOnAPartSelectsItAndPaintsItGreen) {
  int plateRow = -1;
  for (std::size_t i = 0; i < demo.model.elements.size(); ++i) {
    if (demo.model.elements[i].description == BASE_PLATE) {
      plateRow = static_cast<int>(i);
      break;
    }
  }
  ASSERT_GE(plateRow, 0);

  // Where the plate is seen: green once its row is selected.
  std::vector<std::string> marked = View("marked.png");
  marked.insert(marked.end(), {"--select", std::to_string(plateRow)});
  ASSERT_TRUE(RunToEnd(marked, "marked"));
  const auto plate = Load(out.Path() / "marked.png");
  ASSERT_TRUE(plate);
  ASSERT_EQ(plate->width, WIDTH);
  ASSERT_EQ(plate->height, HEIGHT);
  // Below the toolbar and above the status line.
  const Point click = DeepestGreen(*plate, HEIGHT / 16, HEIGHT - HEIGHT / 16);
  ASSERT_GE(click.depth, 12) << "no large green area where the plate is";

  ASSERT_TRUE(RunToEnd(View("before.png"), "before"));
  const auto before = Load(out.Path() / "before.png");
  ASSERT_TRUE(before);
  EXPECT_LT(before->GreenShare(click.x, click.y, 4), 0.1)
      << "already green at " << click.x << "," << click.y;

  // The run that is clicked: its picture is taken a while after it is ready.
  std::vector<std::string> args = View("after.png");
  args.insert(args.end(), {"--after", "8"});
  const std::filesystem::path log = out.Path() / "picked.log";
  Process app(args, Env(), log);
  ASSERT_TRUE(app.Started());
  ASSERT_TRUE(WaitForText(log, "View: ready", std::chrono::seconds(120), app)) << ReadText(log);
  const auto window =
      RunClient({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Sparescope$"});
  ASSERT_TRUE(window);
  std::istringstream ids(*window);
  std::string id;
  ASSERT_TRUE(ids >> id) << "no window";
  ASSERT_TRUE(
      RunClient({"xdotool", "mousemove", "--window", id, std::to_string(click.x),
                 std::to_string(click.y), "click", "--repeat", "2", "--delay", "120", "1"}));
  const std::string selected = "Selected part " + std::to_string(plateRow) + ": " + BASE_PLATE;
  EXPECT_TRUE(WaitForText(log, selected, std::chrono::seconds(20), app)) << ReadText(log);
  ASSERT_EQ(app.Wait(std::chrono::seconds(120)), 0) << ReadText(log);

  const auto after = Load(out.Path() / "after.png");
  ASSERT_TRUE(after);
  EXPECT_GT(after->GreenShare(click.x, click.y, 4), 0.9)
      << "not green at " << click.x << "," << click.y;
}

}  // namespace
}  // namespace sparescope::testing
