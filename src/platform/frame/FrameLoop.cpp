#include "platform/frame/FrameLoop.h"

#include "platform/log/Assert.h"
#include "platform/log/Log.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <thread>

namespace sparescope::platform {

namespace {
void SleepThread(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}
}  // namespace

FrameLoop::FrameLoop(Clock& clock)
    : clock(clock), invoker(clock), tasks(clock), sleeper(SleepThread) {}

FrameLoop::~FrameLoop() {
  ++busy;
  for (auto* list : {&added, &components}) {
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
      if (!(*it)->destroyed) {
        Destroy(**it);
      }
    }
  }
  added.clear();
  components.clear();
}

Component& FrameLoop::Add(std::unique_ptr<Component> component) {
  SPARESCOPE_ASSERT(component, "FrameLoop::Add(): component is null");
  SPARESCOPE_ASSERT(!component->loop, "FrameLoop::Add(): component is already in a loop");
  Component& result = *component;
  result.loop = this;
  added.push_back(std::move(component));
  // A component removed in its own Awake() stays allocated until the next sweep, so the
  // reference returned here is still valid.
  ++busy;
  Guarded(result, "Awake", [&] { result.Awake(); });
  --busy;
  return result;
}

void FrameLoop::Remove(Component& component) {
  if (component.loop != this || component.destroyed) {
    return;
  }
  Destroy(component);
  needsSweep = true;
  if (busy == 0) {
    Sweep();
  }
}

std::size_t FrameLoop::ComponentCount() const {
  auto live = [](const std::unique_ptr<Component>& c) { return !c->destroyed; };
  return static_cast<std::size_t>(std::count_if(components.begin(), components.end(), live) +
                                  std::count_if(added.begin(), added.end(), live));
}

void FrameLoop::Destroy(Component& component) {
  component.destroyed = true;
  Guarded(component, "OnDestroy", [&] { component.OnDestroy(); });
}

void FrameLoop::Sweep() {
  if (!needsSweep) {
    return;
  }
  needsSweep = false;
  auto gone = [](const std::unique_ptr<Component>& c) { return c->destroyed; };
  // Move out first: a destructor that removes another component must not see a half-erased
  // vector.
  std::vector<std::unique_ptr<Component>> dead;
  for (auto* list : {&components, &added}) {
    auto middle =
        std::stable_partition(list->begin(), list->end(), [&](const auto& c) { return !gone(c); });
    std::move(middle, list->end(), std::back_inserter(dead));
    list->erase(middle, list->end());
  }
  ++busy;
  dead.clear();
  --busy;
}

template <class Call>
void FrameLoop::Guarded(Component& component, const char* method, Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    Log::Error(std::string(component.Name()) + "." + method + " failed: " + error.what());
  } catch (...) {
    Log::Error(std::string(component.Name()) + "." + method + " failed: unknown error");
  }
}

void FrameLoop::Guarded(const char* what, const std::function<void()>& call) {
  if (!call) {
    return;
  }
  try {
    call();
  } catch (const std::exception& error) {
    Log::Error(std::string("FrameLoop ") + what + " failed: " + error.what());
  } catch (...) {
    Log::Error(std::string("FrameLoop ") + what + " failed: unknown error");
  }
}

void FrameLoop::InjectEvent(const InputEvent& event) {
  injected.push_back(event);
}

int FrameLoop::AddLowMemoryHandler(std::function<void()> handler) {
  const int id = nextHandlerId++;
  lowMemoryHandlers.emplace(id, std::move(handler));
  return id;
}

void FrameLoop::RemoveLowMemoryHandler(int id) {
  lowMemoryHandlers.erase(id);
}

void FrameLoop::SetSleeper(Sleeper value) {
  sleeper = value ? std::move(value) : Sleeper(SleepThread);
}

void FrameLoop::Step() {
  SPARESCOPE_ASSERT(!inFrame, "FrameLoop::Step(): called from within a frame");
  inFrame = true;
  ++busy;
  const double frameStart = paced ? nextFrameStart : clock.Now();

  clock.BeginFrame();

  events.clear();
  if (eventSource) {
    eventSource->PollEvents(events);
  }
  events.insert(events.end(), std::make_move_iterator(injected.begin()),
                std::make_move_iterator(injected.end()));
  injected.clear();
  input.BeginFrame(clock.UnscaledTime(), events);
  if (input.QuitRequested()) {
    quitRequested = true;
  }
  if (input.LowMemory()) {
    // Copied: a handler may remove itself or add another.
    const auto handlers = lowMemoryHandlers;
    for (const auto& [id, handler] : handlers) {
      Guarded("low-memory handler", handler);
    }
  }

  for (auto& component : added) {
    components.push_back(std::move(component));
  }
  added.clear();

  // Indices, not iterators: components added meanwhile go to `added`, removed ones stay in
  // place (marked) until the sweep, so the vector does not change under the loop.
  const std::size_t count = components.size();
  for (std::size_t i = 0; i < count; ++i) {
    Component& component = *components[i];
    if (!component.destroyed && component.enabled && !component.started) {
      component.started = true;
      Guarded(component, "Start", [&] { component.Start(); });
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    Component& component = *components[i];
    if (!component.destroyed && component.enabled && component.started) {
      Guarded(component, "Update", [&] { component.Update(); });
    }
  }

  invoker.Update();
  tasks.Update();

  for (std::size_t i = 0; i < count; ++i) {
    Component& component = *components[i];
    if (!component.destroyed && component.enabled && component.started) {
      Guarded(component, "LateUpdate", [&] { component.LateUpdate(); });
    }
  }

  Guarded("render", render);
  tasks.EndOfFrame();
  Guarded("present", present);

  inFrame = false;
  --busy;
  Sweep();
  Pace(frameStart);
}

void FrameLoop::Pace(double frameStart) {
  lastSleep = 0.0;
  const double now = clock.Now();
  if (pacer.TargetFrameRate() <= 0) {
    paced = false;
    return;
  }
  const double sleep = pacer.SleepSeconds(frameStart, now);
  if (sleep <= 0.0) {
    // A late frame: the next one gets a whole period from now, it does not catch up.
    nextFrameStart = now;
    paced = true;
    return;
  }
  sleeper(sleep);
  lastSleep = sleep;
  const double deadline = pacer.FrameEnd(frameStart);
  const double woke = clock.Now();
  // Counting the next period from the deadline, not from the wake-up, keeps the sleep's small
  // overshoot from adding up; a wake-up far past the deadline starts afresh.
  const double period = 1.0 / pacer.TargetFrameRate();
  nextFrameStart = woke - deadline < 0.5 * period ? deadline : woke;
  paced = true;
}

void FrameLoop::Run() {
  while (!quitRequested) {
    Step();
  }
}

}  // namespace sparescope::platform
