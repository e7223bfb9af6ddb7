#pragma once
// A catalogue server on 127.0.0.1 and a free port, over a fresh data folder, for one test.

#include "server/CatalogueServer.h"
#include "server/PasswordHash.h"
#include "server/StaticFiles.h"

#include "support/TempHome.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace sparescope::server::testing {

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A connection to 127.0.0.1:port; -1 (and a test failure) when it cannot be made.
inline int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ADD_FAILURE() << "cannot connect";
    if (fd >= 0) {
      ::close(fd);
    }
    return -1;
  }
  return fd;
}

inline void SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) {
      return;
    }
    done += static_cast<size_t>(n);
  }
}

// Everything the server sends until it closes the connection.
inline std::string ReceiveAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

struct RawAnswer {
  int status = 0;
  std::string text;  // the whole answer, head and body
};

inline int StatusOf(const std::string& text) {
  if (text.rfind("HTTP/1.1 ", 0) == 0 && text.size() >= 12) {
    return std::stoi(text.substr(9, 3));
  }
  return 0;
}

// Sends the bytes as they are (no client rewrites them) and reads until the server closes.
inline RawAnswer RawExchange(int port, const std::string& request) {
  RawAnswer answer;
  int fd = Connect(port);
  if (fd < 0) {
    return answer;
  }
  SendAll(fd, request);
  answer.text = ReceiveAll(fd);
  ::close(fd);
  answer.status = StatusOf(answer.text);
  return answer;
}

// One GET with the target exactly as given.
inline RawAnswer RawGet(int port, const std::string& target) {
  return RawExchange(port,
                     "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

// A model folder with a main part and one sub-model, a preview and a document.
inline std::filesystem::path MakeModel(const std::filesystem::path& parent, const std::string& name,
                                       const std::string& description) {
  std::filesystem::path dir = parent / name;
  WriteText(dir / "data" / "info.xml",
            "<Model DisplayName=\"" + name + "\"><Property DisplayName=\"Description\" Value=\"" +
                description +
                "\"/><Occurrence DisplayName=\"Housing\" DataType=\"part\" IsBuyPart=\"0\">"
                "<Property DisplayName=\"Order Number\" Value=\"HX-100\"/>"
                "<UDPs><UDP DisplayName=\"Material\" Value=\"Cast Iron\"/></UDPs></Occurrence>"
                "</Model>");
  WriteText(dir / "data" / "000.gz", std::string("\x1f\x8b model bytes \0 end", 20));
  WriteText(dir / "data" / "Motor" / "info.xml",
            "<Model DisplayName=\"Motor\"><Property DisplayName=\"Description\" "
            "Value=\"Electric motor for the water PUMP\"/><Occurrence DisplayName=\"Rotor\" "
            "DataType=\"part\" IsBuyPart=\"1\"><UDPs><UDP DisplayName=\"Material\" "
            "Value=\"Copper\"/></UDPs></Occurrence></Model>");
  WriteText(dir / "data" / "Motor" / "000.gz", "motor bytes");
  WriteText(dir / "folders.txt", "/\n/Motor/\n");
  WriteText(
      dir / "documents" / "documents.xml",
      "<Documents><Document DrawingFile=\"housing.pdf\" OrderNumber=\"HX-100\"/></Documents>");
  WriteText(dir / "documents" / "housing.pdf", "%PDF-1.4 drawing");
  WriteText(dir / "preview.png", "\x89PNG preview");
  return dir;
}

class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerOptions options;
    options.dataRoot = data.Path() / "root";
    options.settings.passwordStrength = PasswordStrength::Minimum();
    options.settings.mailFrom = "orders@shop.test";
    // Tests try many wrong logins from one address; the throttling tests set their own.
    options.settings.login.freeFailuresPerAccount = 1000;
    options.settings.login.freeFailuresPerAddress = 1000;
    options.settings.login.hashThreads = 2;
    options.settings.http.ioThreads = 2;
    Configure(options);
    server = CatalogueServer::Create(options);
    ASSERT_TRUE(server);
    port = server->BindToAnyPort();
    ASSERT_GT(port, 0);
    thread = std::thread([this] { server->Listen(); });
  }

  // Lets a test change the options before the server is made.
  virtual void Configure(ServerOptions&) {}

  void TearDown() override {
    if (server) {
      server->Stop();
    }
    if (thread.joinable()) {
      thread.join();
    }
  }

  std::filesystem::path Root() const { return data.Path() / "root"; }

  void AddAccount(const std::string& company, const std::string& user, const std::string& password,
                  bool admin) {
    auto hash = PasswordHash::Hash(password, PasswordStrength::Minimum());
    ASSERT_TRUE(hash);
    ASSERT_TRUE(server->GetStorage().SetAccount(company, user, *hash, admin));
  }

  // Publishes a fresh model folder; returns the node id.
  std::int64_t Publish(const std::string& company, const std::string& name,
                       const std::string& description, const std::string& folder = "") {
    PublishOptions options;
    options.modelDir = MakeModel(data.Path() / "src", name, description);
    options.company = company;
    options.folder = folder;
    PublishResult result = server->GetCatalogue().Publish(options);
    EXPECT_TRUE(result.ok) << result.message;
    return result.nodeId;
  }

  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(10);
    client.set_read_timeout(30);
    // Targets go out byte for byte, as the application sends them.
    client.set_url_encode(false);
    return client;
  }

  sparescope::testing::TempDir data;
  std::unique_ptr<CatalogueServer> server;
  int port = 0;
  std::thread thread;
};

}  // namespace sparescope::server::testing
