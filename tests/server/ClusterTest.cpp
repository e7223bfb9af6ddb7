// Two sparescope-server processes on one PostgreSQL database, behind nginx with the
// configuration of deploy/. The test starts a database server of its own (initdb and pg_ctl
// in a temporary folder, on a Unix socket there), nginx on a free port and the processes, and
// stops them all at the end. As root, the database server runs as "nobody" (PostgreSQL refuses
// to run as root).

#include "ServerFixture.h"

#include "platform/text/PercentEncoding.h"
#include "server/Storage.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

namespace sparescope::server::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Must stay equal to the ids in Unprivileged: the database folder is given to this user, and the
// database programs run as it.
constexpr uid_t NOBODY = 65534;

// A program run as a child, its output in a log file; killed when the object goes away.
class Child {
 public:
  Child() = default;
  // An object stands for one process. A copy would signal and wait for the same process a second
  // time.
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Ends the process even when a failed assertion leaves a test early. After Stop or Wait, or
  // without a start, pid is -1 and this does nothing.
  ~Child() { Stop(SIGKILL); }

  // True only means that the fork worked; a program that cannot be executed shows up later as exit
  // code 127. The first argument must be a full path, because execv does not search PATH. A
  // running child must be stopped before the object is started again, or its pid would be lost.
  bool Start(const std::vector<std::string>& argv, const fs::path& log) {
    pid = ::fork();
    if (pid < 0) {
      return false;
    }
    if (pid == 0) {
      // Appends, because several commands share one log and a restarted server continues its old
      // one. If the log cannot be opened, the child keeps the output of the test.
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      // The array points into the strings of argv, which the child has as its own copy after the
      // fork, and must end with a null pointer. The const_cast is only for the signature of execv,
      // which does not change the strings.
      std::vector<char*> args;
      for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
      }
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    return true;
  }

  // Sends the signal and waits for the end; the exit code (128 + signal when killed).
  int Stop(int signal) {
    // The guard matters beyond the return value: kill with pid -1 would signal every process this
    // user may signal, and with 0 the test's whole process group.
    if (pid <= 0) {
      return -1;
    }
    ::kill(pid, signal);
    return Wait();
  }

  // Blocks without a time limit until the child ends. A normal exit gives its own code; a child
  // ended by SIGKILL gives 128 + 9 = 137.
  int Wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The process has been reaped and its number may be given to another one, so it is forgotten
    // before anything can signal it again.
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid = -1;
};

// Runs the program to its end; its exit code.
int RunProgram(const std::vector<std::string>& argv, const fs::path& log) {
  // Gives -1 only when the fork fails; a program that could not be executed gives 127.
  Child child;
  return child.Start(argv, log) ? child.Wait() : -1;
}

// argv run as "nobody" when this test runs as root.
std::vector<std::string> Unprivileged(std::vector<std::string> argv) {
  if (::geteuid() == 0) {
    // setpriv changes user and group, drops the supplementary groups and then executes the program
    // in the same process, so the pid and the exit code are still those the caller waits for. The
    // "--" keeps the program's own options from being read as options of setpriv.
    argv.insert(argv.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  }
  return argv;
}

// The newest installed PostgreSQL's programs, or "".
fs::path PostgresBin() {
  fs::path best;
  // With the error code a missing folder gives an empty loop and not an exception, and the result
  // stays empty.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    // The folder names are compared as numbers: as text, "9" would sort after "16". Folders
    // without initdb are passed over, as the test has to create a database.
    if (fs::exists(entry.path() / "bin" / "initdb") &&
        (best.empty() || std::stoi(entry.path().filename()) > std::stoi(best.filename()))) {
      best = entry.path();
    }
  }
  return best.empty() ? best : best / "bin";
}

// Binds to port 0, which the zeroed address already holds, so the system picks a free port;
// getsockname then tells which. The socket is closed again to leave the port to the program that
// is started next. Gives -1 when no port could be bound.
int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// Tries up to 400 times with 50 ms between, so a program has about 20 seconds to start listening.
// Each try needs a new socket, because one whose connect failed cannot be relied on for another.
bool WaitForPort(int port) {
  for (int i = 0; i < 400; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (ok) {
      return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// Replaces the one occurrence of what; a test failure when it is not there.
void ReplaceOnce(std::string& text, const std::string& what, const std::string& with) {
  // A failed assertion in here only leaves this function, so the caller has to check
  // HasFatalFailure before it uses the text.
  size_t at = text.find(what);
  ASSERT_NE(at, std::string::npos) << "deploy/nginx-sparescope.conf lacks: " << what;
  text.replace(at, what.size(), with);
}

// Only the password is percent-encoded. The script and the user go into the URL as they are and
// must not need escaping.
std::string Query(const std::string& script, const std::string& user, const std::string& password) {
  return "/Apps/" + script + "?company=Acme&user=" + user +
         "&password=" + platform::PercentEncode(password, "-._~", false);
}

std::string OrderBody(const std::string& number) {
  // A form body for one order with one item: the four names ending in "[]" are lists, each with a
  // single entry, which together describe that item. The number is the only part that differs
  // between orders.
  const std::vector<std::pair<std::string, std::string>> fields = {{"action", "send_order"},
                                                                   {"caller", "Apps3D"},
                                                                   {"requiresMailAddresses", "yes"},
                                                                   {"modelName", "Gear pump"},
                                                                   {"company", "Acme"},
                                                                   {"user", "clerk"},
                                                                   {"subject", "Order"},
                                                                   {"message", "Parts"},
                                                                   {"to", "shop@acme.test"},
                                                                   {"cc", ""},
                                                                   {"password", "clerk-pw"},
                                                                   {"number[]", number},
                                                                   {"description[]", "Bolt"},
                                                                   {"quantity[]", "1"},
                                                                   {"position[]", "0"}};
  std::string body;
  for (const auto& [k, v] : fields) {
    // The names are encoded as well as the values, because the brackets of the list fields may not
    // stand in a form body as they are.
    body += (body.empty() ? "" : "&") + platform::PercentEncode(k, "*-._", true) + "=" +
            platform::PercentEncode(v, "*-._", true);
  }
  return body;
}

// Each test gets its own database, data folder, two server processes and nginx. They are started
// in the order of their needs: the database first, then accounts and models by command line, then
// the processes, and nginx last; TearDown goes the other way.
class Cluster : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path root = temp.Path();
    // Mode 0711: when the database runs as "nobody", that user must be able to pass through this
    // folder to its own one below, but needs no right to list it.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::replace);
    StartPostgres();
    // A fatal failure in StartPostgres returns only from that function; without this check the
    // setup would go on with no database.
    if (HasFatalFailure()) {
      return;
    }
    dataRoot = root / "data";
    WriteText(dataRoot / "server.json", json{{"mailFrom", "orders@shop.test"},
                                             {"fileRedirect", "/internal-files/"},
                                             {"trustedProxies", {"127.0.0.1"}},
                                             {"maxConnectionsPerAddress", 4096},
                                             {"ordersPerMinute", 0},
                                             {"pendingMailSeconds", 0},
                                             {"loginThreads", 2},
                                             {"ioThreads", 2},
                                             {"databaseConnections", 4}}
                                            .dump());
    // The clerk logs in and orders; the admin is needed for removing a model. Both are stored
    // before the processes start.
    for (const auto& [user, password, admin] :
         {std::tuple{"admin", "admin-pw", true}, std::tuple{"clerk", "clerk-pw", false}}) {
      std::vector<std::string> argv = ServerArgs();
      argv.insert(argv.end(), {"--add-account", "Acme", user, password});
      if (admin) {
        argv.push_back("--admin");
      }
      ASSERT_EQ(RunProgram(argv, root / "commands.log"), 0) << ReadText(root / "commands.log");
    }
    // Two models, so that the catalogue still has one entry to check after "valve" has been
    // removed.
    for (const auto& [name, description] :
         {std::pair{"pump", "Gear pump"}, std::pair{"valve", "Ball valve"}}) {
      std::vector<std::string> argv = ServerArgs();
      argv.insert(argv.end(), {"--publish", MakeModel(root / "src", name, description).string(),
                               "--company", "Acme", "--order-mail", "shop@acme.test"});
      ASSERT_EQ(RunProgram(argv, root / "commands.log"), 0) << ReadText(root / "commands.log");
    }
    for (int i = 0; i < 2; ++i) {
      ports[i] = FreePort();
      StartServer(i);
    }
    StartNginx();
  }

  void TearDown() override {
    // Each program is stopped before the one it depends on: nginx, the processes, then the
    // database. Stop does nothing for a program that never started, so this also works after a
    // setup that failed halfway.
    nginx.Stop(SIGTERM);
    for (Child& server : servers) {
      server.Stop(SIGTERM);
    }
    // Set only once initdb has succeeded. The fast mode ends open connections and does not wait
    // for clients to leave, and -w waits for the shutdown, so the folder is not removed under a
    // running database.
    if (!pgData.empty()) {
      RunProgram(Unprivileged({(PostgresBin() / "pg_ctl").string(), "-D", pgData.string(), "-m",
                               "fast", "-w", "stop"}),
                 temp.Path() / "pg" / "ctl.log");
    }
  }

  void StartPostgres() {
    const fs::path bin = PostgresBin();
    ASSERT_FALSE(bin.empty()) << "PostgreSQL is not installed (scripts/install-deps.sh)";
    const fs::path dir = temp.Path() / "pg";
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    if (::geteuid() == 0) {
      // initdb creates its data folder in here and the database its socket, both as "nobody" when
      // the test runs as root.
      ASSERT_EQ(::chown(dir.c_str(), NOBODY, NOBODY), 0);
    }
    const fs::path log = dir / "postgres.log";
    ASSERT_EQ(
        RunProgram(Unprivileged({(bin / "initdb").string(), "-D", (dir / "data").string(), "-U",
                                 "sparescope", "-A", "trust", "-E", "UTF8", "--no-sync"}),
                   temp.Path() / "initdb.log"),
        0)
        << ReadText(temp.Path() / "initdb.log");
    // Remembered before the start, so that TearDown also stops a database whose start was reported
    // as failed. Turning fsync off below is no loss for these tests: they kill a server process,
    // not the database or the machine.
    pgData = dir / "data";
    // Only the socket in the folder: no TCP port to clash with other tests.
    ASSERT_EQ(RunProgram(Unprivileged({(bin / "pg_ctl").string(), "-D", pgData.string(), "-l",
                                       log.string(), "-w", "-o",
                                       "-k " + dir.string() + " -h '' -c fsync=off", "start"}),
                         temp.Path() / "pg_ctl.log"),
              0)
        << ReadText(temp.Path() / "pg_ctl.log") << ReadText(log);
    // A host that begins with a slash is taken as the folder of the Unix socket, not as a name to
    // look up.
    ASSERT_EQ(RunProgram(Unprivileged({(bin / "createdb").string(), "-h", dir.string(), "-U",
                                       "sparescope", "catalogue"}),
                         temp.Path() / "createdb.log"),
              0)
        << ReadText(temp.Path() / "createdb.log");
    // The part between the slashes where a host would stand is empty; the socket folder is given
    // as the host parameter.
    uri = "postgresql:///catalogue?host=" + dir.string() + "&user=sparescope";
  }

  // Shared by the commands and the long-running processes, so all work on the same folder and
  // database. Usable only after dataRoot and uri are set.
  std::vector<std::string> ServerArgs() const {
    return {SPARESCOPE_SERVER_PROGRAM, "--data", dataRoot.string(), "--database", uri};
  }

  // Also used to restart a process: it takes its old port again, which the nginx configuration
  // names, and appends to its old log. ports[i] must be set before.
  void StartServer(int i) {
    std::vector<std::string> argv = ServerArgs();
    argv.insert(argv.end(), {"--port", std::to_string(ports[i])});
    const fs::path log = temp.Path() / ("server" + std::to_string(i) + ".log");
    ASSERT_TRUE(servers[i].Start(argv, log));
    ASSERT_TRUE(WaitForPort(ports[i])) << ReadText(log);
  }

  void StartNginx() {
    const fs::path dir = temp.Path() / "nginx";
    fs::create_directories(dir);
    // Starts from the configuration in deploy/ and replaces only ports and folder, so its
    // remaining rules are the ones under test. A changed line there makes ReplaceOnce fail and
    // does not go unnoticed.
    std::string site = ReadText(fs::path(SPARESCOPE_SOURCE_DIR) / "deploy/nginx-sparescope.conf");
    ReplaceOnce(site, "    server 127.0.0.1:8470;\n    server 127.0.0.1:8471;\n",
                "    server 127.0.0.1:" + std::to_string(ports[0]) +
                    ";\n    server 127.0.0.1:" + std::to_string(ports[1]) + ";\n");
    // Chosen while both processes are already listening, so it cannot be one of their ports.
    nginxPort = FreePort();
    ReplaceOnce(site, "listen 8080;", "listen 127.0.0.1:" + std::to_string(nginxPort) + ";");
    ReplaceOnce(site, "alias /srv/sparescope/company/;",
                "alias " + (dataRoot / "company").string() + "/;");
    // Stops here when a replacement failed, so nginx is not started with an address or folder from
    // the original text.
    ASSERT_FALSE(HasFatalFailure());
    WriteText(dir / "sparescope.conf", site);
    // With "daemon off" the nginx master remains the direct child of the test, so the signal and
    // the wait in TearDown reach it.
    std::string main = "daemon off;\nworker_processes 2;\npid " + (dir / "nginx.pid").string() +
                       ";\nerror_log " + (dir / "error.log").string() + " warn;\n";
    if (::geteuid() == 0) {
      // Workers of a master run by root would otherwise switch to an unprivileged user, who may
      // lack the right to read the files made by the test.
      main += "user root;\n";
    }
    main += "events { worker_connections 1024; }\nhttp {\n  access_log off;\n";
    // The built-in places for temporary files may not be writable for this user, so each kind gets
    // a folder of the test.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
      main += std::string("  ") + kind + "_temp_path " + (dir / kind).string() + ";\n";
    }
    main += "  include " + (dir / "sparescope.conf").string() + ";\n}\n";
    WriteText(dir / "nginx.conf", main);
    ASSERT_TRUE(nginx.Start({"/usr/sbin/nginx", "-p", dir.string(), "-c",
                             (dir / "nginx.conf").string(), "-e", (dir / "error.log").string()},
                            dir / "stderr.log"));
    ASSERT_TRUE(WaitForPort(nginxPort))
        << ReadText(dir / "stderr.log") << ReadText(dir / "error.log");
  }

  httplib::Client Client(int port) const {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(10);
    client.set_read_timeout(30);
    // Paths are sent exactly as written. The tests escape them themselves, and a sequence such as
    // %2e%2e must arrive unchanged.
    client.set_url_encode(false);
    return client;
  }

  // Posts orders on `threads` connections until `stop` or `count` answers each; every order
  // number answered "OK n" goes into `numbers` (a number twice fails the test).
  void PostOrders(int port, int count, std::set<std::int64_t>& numbers, std::mutex& mutex,
                  const std::atomic<bool>& stop) {
    httplib::Client client = Client(port);
    // A failed request uses up its turn and is not repeated, so a process killed meanwhile costs
    // some answers but does not end the thread.
    for (int i = 0; i < count && !stop; ++i) {
      auto res = client.Post("/Apps/order.php", OrderBody("N-" + std::to_string(i)),
                             "application/x-www-form-urlencoded");
      if (res && res->status == 200 && res->body.rfind("OK ", 0) == 0) {
        std::lock_guard lock(mutex);
        // "OK 17" gives 17. The insert reports false for a number that is already there, which
        // shows when two processes hand out the same one.
        EXPECT_TRUE(numbers.insert(std::stoll(res->body.substr(3))).second)
            << "order number given twice: " << res->body;
      }
    }
  }

  // Declared first and so destroyed last: the destructors of the child processes run while their
  // folder still exists.
  sparescope::testing::TempDir temp;
  fs::path pgData;
  fs::path dataRoot;
  std::string uri;
  int ports[2] = {0, 0};
  int nginxPort = 0;
  Child servers[2];
  Child nginx;
};

TEST_F(Cluster, BothProcessesServeOneCatalogueBehindNginx) {
  ASSERT_FALSE(HasFatalFailure());
  const int all[] = {ports[0], ports[1], nginxPort};

  // Logins and catalogue, from each process and through nginx.
  for (int port : all) {
    auto ok = Client(port).Get(Query("check_credentials.php", "clerk", "clerk-pw").c_str());
    ASSERT_TRUE(ok) << port;
    ASSERT_EQ(ok->status, 200);
    EXPECT_EQ(json::parse(ok->body).at(0).at("User"), "clerk");
    auto wrong = Client(port).Get(Query("check_credentials.php", "clerk", "wrong").c_str());
    ASSERT_TRUE(wrong);
    // A refused login is answered with an empty list, so the body is what tells it from an
    // accepted one.
    EXPECT_EQ(wrong->body, "[]");
    auto catalogue = Client(port).Get(Query("qvlme.php", "clerk", "clerk-pw").c_str());
    ASSERT_TRUE(catalogue);
    ASSERT_EQ(catalogue->status, 200);
    EXPECT_EQ(json::parse(catalogue->body).size(), 2u) << catalogue->body;
  }

  // Search, on the shared folder.
  for (int port : all) {
    auto res = Client(port).Get(
        "/Apps/search_xml.php?model=company/Acme/pump&field=Description&value=electric&udp=0");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(json::parse(res->body), json::array({"company/Acme/pump/data/Motor/info.xml"}));
  }

  // Model files: a process only names the file; nginx sends it, ranges too.
  const std::string model = "/company/Acme/pump/data/000.gz";
  const std::string bytes = ReadText(dataRoot / "company/Acme/pump/data/000.gz");
  ASSERT_FALSE(bytes.empty());
  // Asked directly, without nginx, to see the header itself: "/company/" gives way to the prefix
  // set as fileRedirect, and the rest of the path stays.
  auto named = Client(ports[0]).Get(model.c_str());
  ASSERT_TRUE(named);
  EXPECT_EQ(named->get_header_value("X-Accel-Redirect"), "/internal-files/Acme/pump/data/000.gz");
  EXPECT_TRUE(named->body.empty());
  auto sent = Client(nginxPort).Get(model.c_str());
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->status, 200);
  EXPECT_EQ(sent->body, bytes);
  EXPECT_EQ(sent->get_header_value("Content-Type"), "application/octet-stream");
  // A name that must be escaped in the redirect reaches the same file.
  WriteText(dataRoot / "company/Acme/pump/documents/spare parts #2.txt", "list");
  auto escaped = Client(nginxPort).Get("/company/Acme/pump/documents/spare%20parts%20%232.txt");
  ASSERT_TRUE(escaped);
  EXPECT_EQ(escaped->status, 200);
  EXPECT_EQ(escaped->body, "list");
  auto part = Client(nginxPort).Get(model.c_str(), {{"Range", "bytes=0-3"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  // Both ends of a range are included, so 0-3 is four bytes.
  EXPECT_EQ(part->body, bytes.substr(0, 4));
  // A file that does not exist, the internal location asked for from outside, and a path that
  // would climb from company/Acme to server.json in the data folder.
  for (const char* refused :
       {"/company/Acme/pump/data/missing.gz", "/internal-files/Acme/pump/data/000.gz",
        "/company/Acme/%2e%2e/%2e%2e/server.json"}) {
    auto res = Client(nginxPort).Get(refused);
    ASSERT_TRUE(res) << refused;
    EXPECT_TRUE(res->status == 404 || res->status == 403 || res->status == 400)
        << refused << " " << res->status;
    // server.json contains this word, so its absence shows that the settings were not sent along
    // with the refusal.
    EXPECT_EQ(res->body.find("fileRedirect"), std::string::npos);
  }

  // Orders taken at once by both processes and through nginx: every number once, every
  // answered order stored with its item and mail.
  std::set<std::int64_t> numbers;
  std::mutex mutex;
  // Stays false in this test: the threads end by their count.
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int port : all) {
    for (int k = 0; k < 2; ++k) {
      // The port is captured by value because the loop variable changes; the rest is shared by
      // reference and outlives the threads, which are joined below.
      clients.emplace_back([&, port] { PostOrders(port, 15, numbers, mutex, stop); });
    }
  }
  for (std::thread& t : clients) {
    t.join();
  }
  // 3 addresses with 2 threads each and 15 orders a thread make 90, so a single unanswered order
  // fails the test.
  EXPECT_EQ(numbers.size(), 90u);
  auto storage = Storage::OpenLocation(uri, dataRoot, 1);
  ASSERT_TRUE(storage);
  auto orders = storage->Orders();
  ASSERT_EQ(orders.size(), 90u);
  for (const StoredOrder& o : orders) {
    // With 90 on both sides and every stored id among the answered ones, the two sets are the
    // same.
    EXPECT_EQ(numbers.count(o.id), 1u) << o.id;
    ASSERT_EQ(o.items.size(), 1u);
    EXPECT_EQ(o.to, "shop@acme.test");
    EXPECT_TRUE(fs::exists(dataRoot / o.mailFile)) << o.mailFile;
  }

  // A removal through one process is seen by the other at once.
  auto before = Client(ports[1]).Get(Query("qvlme.php", "clerk", "clerk-pw").c_str());
  ASSERT_TRUE(before);
  ASSERT_EQ(json::parse(before->body).size(), 2u);
  auto removed = Client(ports[0]).Get(
      "/Apps/"
      "remove_model.php?CompanyName=Acme&ModelName=valve.png&UserName=admin&Password=admin-pw");
  ASSERT_TRUE(removed);
  ASSERT_EQ(removed->status, 200) << removed->body;
  for (int port : all) {
    auto after = Client(port).Get(Query("qvlme.php", "clerk", "clerk-pw").c_str());
    ASSERT_TRUE(after);
    json entries = json::parse(after->body);
    ASSERT_EQ(entries.size(), 1u) << port << after->body;
    EXPECT_EQ(entries[0].at("description"), "Gear pump");
  }

  // A password changed by the command line is seen by both processes' login caches.
  std::vector<std::string> argv = ServerArgs();
  // For an existing user this replaces the password. Both processes accepted the old one earlier
  // in the test, so a login they still remembered would show.
  argv.insert(argv.end(), {"--add-account", "Acme", "clerk", "new-pw"});
  ASSERT_EQ(RunProgram(argv, temp.Path() / "commands.log"), 0);
  // nginx is left out here, since it could pass both questions to the same process.
  for (int port : {ports[0], ports[1]}) {
    auto old = Client(port).Get(Query("check_credentials.php", "clerk", "clerk-pw").c_str());
    ASSERT_TRUE(old);
    EXPECT_EQ(old->body, "[]") << port;
    auto fresh = Client(port).Get(Query("check_credentials.php", "clerk", "new-pw").c_str());
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->body, "[]") << port;
  }
}

TEST_F(Cluster, AProcessKilledMidOrderLosesNothingStored) {
  ASSERT_FALSE(HasFatalFailure());
  std::set<std::int64_t> numbers;
  std::mutex mutex;
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int k = 0; k < 4; ++k) {
    // 1000 is only an upper bound; the threads are meant to be ended by stop.
    clients.emplace_back([&] { PostOrders(nginxPort, 1000, numbers, mutex, stop); });
  }
  auto answered = [&] {
    std::lock_guard lock(mutex);
    return numbers.size();
  };
  // Waits at most 400 × 25 ms = 10 seconds for 40 answers, so that the kill falls while orders are
  // being taken.
  for (int i = 0; i < 400 && answered() < 40; ++i) {
    std::this_thread::sleep_for(25ms);
  }
  EXPECT_EQ(servers[0].Stop(SIGKILL), 128 + SIGKILL);
  // Counted after the killed process has been reaped, so, apart from answers already on their way,
  // the 40 more awaited below must come from the other one.
  const std::size_t atKill = answered();
  for (int i = 0; i < 400 && answered() < atKill + 40; ++i) {
    std::this_thread::sleep_for(25ms);
  }
  // All clients have finished before the stored orders are read, so neither side of the comparison
  // still grows.
  stop = true;
  for (std::thread& t : clients) {
    t.join();
  }
  ASSERT_GE(numbers.size(), atKill + 40) << "the other process took no orders";

  auto storage = Storage::OpenLocation(uri, dataRoot, 1);
  ASSERT_TRUE(storage);
  std::set<std::int64_t> stored;
  for (const StoredOrder& o : storage->Orders()) {
    EXPECT_TRUE(stored.insert(o.id).second);
    EXPECT_EQ(o.items.size(), 1u) << o.id;
  }
  // Every order a client was told about is stored; an order stored as the process died may
  // have had no answer, never the other way round.
  for (std::int64_t n : numbers) {
    EXPECT_EQ(stored.count(n), 1u) << n;
  }

  // The process starts again and writes the mails its predecessor left unwritten.
  std::this_thread::sleep_for(1100ms);
  // Returns as soon as the port accepts connections and the mails are checked right after, so the
  // test relies on the leftover mails being written before the process listens.
  StartServer(0);
  for (const StoredOrder& o : storage->Orders()) {
    ASSERT_FALSE(o.mailFile.empty()) << o.id;
    EXPECT_TRUE(fs::exists(dataRoot / o.mailFile)) << o.mailFile;
  }
}

}  // namespace
}  // namespace sparescope::server::testing
