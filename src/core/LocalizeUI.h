#pragma once
// Binds fixed labels of a screen to text keys. It runs once when its screen is created:
// txt[i] gets the text of key[i] (or key[i] + " not found!"), then the component removes
// itself from its screen node.

#include <functional>
#include <string>
#include <vector>

namespace sparescope::core {

// Anything that shows a text; the UI toolkit's labels implement it.
struct TextTarget {
  virtual ~TextTarget() = default;
  virtual void SetText(const std::string& text) = 0;
};

class LocalizeUI {
 public:
  // nodeName: the screen node carrying the component (for the log); removeSelf: detaches the
  // component from that node. The labels must outlive Awake().
  LocalizeUI(std::string nodeName, std::vector<TextTarget*> txt, std::vector<std::string> key,
             std::function<void()> removeSelf);

  // Initialises the text table and sets the labels when both lists have the same length;
  // otherwise logs "Unbalanced Text and LNG.keys in LocalizeUI for <node>" and sets none.
  // Removes itself in every case (removeSelf may destroy this object: nothing runs after it).
  void Awake();

  const std::vector<TextTarget*> txt;
  const std::vector<std::string> key;

 private:
  std::string nodeName;
  std::function<void()> removeSelf;
};

// Stops in the debugger in development builds (SPARESCOPE_DEVELOPMENT_BUILD); does nothing in
// every other build.
void RequestDebuggerBreak();

}  // namespace sparescope::core
