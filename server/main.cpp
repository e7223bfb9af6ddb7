// sparescope-server: the catalogue server. See CommandLine.h for the options.

#include "platform/log/Log.h"
#include "server/CatalogueServer.h"
#include "server/CommandLine.h"
#include "server/DemoData.h"

#include <pthread.h>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>

using namespace sparescope::server;
using sparescope::platform::Log;

// Returns 2 for a bad command line, 1 when preparing or serving fails and 0 after a normal stop;
// commands other than serving and the demo return their own code.
int main(int argc, char** argv) {
  ParseResult parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.commandLine) {
    std::cerr << parsed.error << "\nTry --help.\n";
    return 2;
  }
  const CommandLine& cl = *parsed.commandLine;
  if (cl.mode == CommandMode::Demo) {
    DemoDataOptions demo;
    demo.dataRoot = cl.dataRoot;
    demo.adminPassword = cl.adminPassword;
    std::error_code ec;
    demo.modelTool = FindModelTool(std::filesystem::read_symlink("/proc/self/exe", ec));
    // The demo only fills the data root; control then goes on to serve it like any other.
    DemoDataResult prepared = PrepareDemoData(demo);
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
  // A database named on the command line takes precedence over the one in the settings.
  if (!cl.database.empty()) {
    settings->database = cl.database;
  }
  std::error_code ec;
  ServerOptions options{cl.dataRoot, cl.bind, cl.port, *settings,
                        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "web"};
  auto server = CatalogueServer::Create(options);
  if (!server || !server->Bind()) {
    return 1;
  }
  // The thread uses signals and server by reference, so it must be joined before main returns.
  std::thread waiter([&] {
    int received = 0;
    sigwait(&signals, &received);
    Log::Info("Server: stopping");
    server->Stop();
  });
  Log::Info("Server: serving " + cl.dataRoot.string() + " on http://" + cl.bind + ":" +
            std::to_string(cl.port));
  // Serves on this thread until the waiter calls Stop.
  bool ok = server->Listen();
  if (!ok) {
    Log::Error("Server: serving failed");
    // After a failure no signal may ever come, and join would wait forever. This one wakes
    // sigwait, so the waiter stops the server and ends.
    pthread_kill(waiter.native_handle(), SIGTERM);
  }
  waiter.join();
  return ok ? 0 : 1;
}
