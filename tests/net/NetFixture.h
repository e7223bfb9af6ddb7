#pragma once
// A download manager over a fresh data folder, a manual clock and a requester node whose
// receiver records every notification, for one test. Frame() runs one frame in the order the
// frame loop does: clock, HTTP client, manager, delayed calls.

#include "core/GLB.h"
#include "net/CacheName.h"
#include "net/DownloadManagerEx.h"
#include "platform/clock/Clock.h"
#include "platform/http/HttpClient.h"
#include "platform/log/Log.h"
#include "platform/message/Invoker.h"
#include "platform/message/MessageBus.h"
#include "platform/message/Receiver.h"
#include "platform/scene/Scene.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sparescope::net::testing {

struct Delivered {
  std::string method;
  WebData data;
  int remaining = 0;
};

class RecordingSpinner : public Spinner {
 public:
  void SetVisible(bool value) override { visible = value; }
  void RefreshLayout() override { ++layouts; }
  bool visible = false;
  int layouts = 0;
};

class RecordingBar : public ProgressBar {
 public:
  void SetFill(float value) override { fills.push_back(value); }
  float Last() const { return fills.empty() ? -1.0f : fills.back(); }
  std::vector<float> fills;
};

// Log lines of a test, kept off stderr.
class QuietCapture : public platform::LogCapture {
 public:
  QuietCapture() { platform::Log::SetStderr(false); }
  ~QuietCapture() { platform::Log::SetStderr(true); }
};

class ManagerHarness {
 public:
  explicit ManagerHarness(platform::HttpClient& http) : http(http) {
    core::GLB::ResetForTests();
    requester = scene.CreateNode("Requester");
    listener = scene.CreateNode("Menu");
    bus.Attach(*requester, receiver);
    bus.Attach(*listener, listenerReceiver);
    listenerReceiver.On("DownloadsCompleted", [this] { ++completed; });
  }

  // Records method's notifications; then calls also, if given.
  void Handle(const std::string& method, std::function<void(const WebData&)> also = {}) {
    receiver.On(method, [this, method, also](const platform::MessageArg& arg) {
      const WebData& data = platform::PayloadAs<WebData>(arg);
      delivered.push_back({method, data, manager ? manager->GetRemainingFiles() : -1});
      if (also) {
        also(data);
      }
    });
  }

  DownloadManagerEx& Make() { return Make(Quiet()); }
  DownloadManagerEx& Make(DownloadSettings settings) {
    // The previous manager goes first, as when a screen is replaced.
    manager.reset();
    manager = std::make_unique<DownloadManagerEx>(
        DownloadServices{http, bus, scene, invoker, clock}, settings);
    return *manager;
  }

  // Settings that keep an existing cache, with the recording spinner and bars.
  DownloadSettings Quiet() {
    DownloadSettings settings;
    settings.clearCacheOnStart = false;
    settings.spinner = &spinner;
    settings.total = &total;
    settings.actual = &actual;
    settings.messageReceiver = listener->Id();
    return settings;
  }

  void Frame(double seconds = 0.1) {
    clock.StepFrame(seconds);
    http.Poll();
    manager->Update();
    invoker.Update();
  }

  std::string CachePath(const std::string& name) const {
    return manager->CacheFolder() + "/" + name;
  }
  // Where the cache keeps the file of url.
  std::string CachePathOf(const std::string& url) const { return CachePath(CacheFileName(url)); }

  sparescope::testing::TempHome home;
  platform::HttpClient& http;
  platform::ManualClock clock;
  platform::Scene scene;
  platform::MessageBus bus;
  platform::Invoker invoker{clock};
  platform::Receiver receiver;
  platform::Receiver listenerReceiver;
  platform::Node* requester = nullptr;
  platform::Node* listener = nullptr;
  RecordingSpinner spinner;
  RecordingBar total;
  RecordingBar actual;
  int completed = 0;
  std::vector<Delivered> delivered;
  std::unique_ptr<DownloadManagerEx> manager;
};

}  // namespace sparescope::net::testing
