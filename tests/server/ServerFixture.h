#pragma once
// A catalogue server on 127.0.0.1 and a free port, over a fresh data folder, for one test.

#include "server/CatalogueServer.h"
#include "server/PasswordHash.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <httplib.h>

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
