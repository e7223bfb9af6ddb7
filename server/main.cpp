// sparescope-server: the catalogue server. See CommandLine.h for the options.

#include "demo/DemoServerData.h"
#include "demo/PreviewRenderer.h"
#include "platform/log/Log.h"
#include "server/CatalogueServer.h"
#include "server/CommandLine.h"

#include <pthread.h>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

using namespace sparescope::server;
using sparescope::platform::Log;

int main(int argc, char** argv) {
  ParseResult parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.commandLine) {
    std::cerr << parsed.error << "\nTry --help.\n";
    return 2;
  }
  const CommandLine& cl = *parsed.commandLine;
  if (cl.mode == CommandMode::Demo) {
    sparescope::tools::DemoServerOptions demo;
    demo.dataRoot = cl.dataRoot;
    demo.adminPassword = cl.adminPassword;
    demo.renderer = [](const std::vector<std::uint8_t>& buffer) {
      return sparescope::tools::RenderPreview(buffer);
    };
    if (!demo.adminPassword) {
      if (const char* fromEnvironment = std::getenv("SPARESCOPE_DEMO_ADMIN_PASSWORD")) {
        demo.adminPassword = fromEnvironment;
      }
    }
    sparescope::tools::DemoServerResult prepared = sparescope::tools::PrepareDemoServerData(demo);
    if (!prepared.ok) {
      Log::Error("Demo: " + prepared.message);
      return 1;
    }
    Log::Info("Demo: " + prepared.message);
  } else if (cl.mode != CommandMode::Serve) {
    return RunCommand(cl, std::cin, std::cout, std::cerr);
  }

  // SIGINT and SIGTERM are taken by one waiting thread, so stopping runs outside any signal
  // handler; every other thread (the server starts its workers in Create) inherits the
  // blocked mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  auto settings = ServerSettings::Load(cl.dataRoot);
  if (!settings) {
    return 1;
  }
  ServerOptions options{cl.dataRoot, cl.bind, cl.port, *settings};
  auto server = CatalogueServer::Create(options);
  if (!server || !server->Bind()) {
    return 1;
  }
  std::thread waiter([&] {
    int received = 0;
    sigwait(&signals, &received);
    Log::Info("Server: stopping");
    server->Stop();
  });
  Log::Info("Server: serving " + cl.dataRoot.string() + " on http://" + cl.bind + ":" +
            std::to_string(cl.port));
  bool ok = server->Listen();
  if (!ok) {
    Log::Error("Server: serving failed");
    pthread_kill(waiter.native_handle(), SIGTERM);
  }
  waiter.join();
  return ok ? 0 : 1;
}
