// The carried-items text: lines, sections, the roll, and the objects made for a character.

#include "character/CarriedItems.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "character/CharacterEvents.h"
#include "character/CharacterObject.h"
#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "math/Random.h"
#include "scene/ObjectManager.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"

namespace {

std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> tokens;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\n' || line[at] == '\r'))
      ++at;
    size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\n' &&
           line[end] != '\r')
      ++end;
    if (end > at) tokens.push_back(line.substr(at, end - at));
    at = end;
  }
  return tokens;
}

// A whole token that is an integer.
bool ParseInt(const std::string& token, int32_t& value) {
  errno = 0;
  char* end = nullptr;
  const long parsed = std::strtol(token.c_str(), &end, 10);
  if (end == token.c_str() || *end != '\0' || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
    return false;
  value = static_cast<int32_t>(parsed);
  return true;
}

char SectionOf(const std::string& token) {
  if (token.size() != 2 || token[0] != '#') return 0;
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(token[1])));
  return letter == 'd' || letter == 's' || letter == 'p' ? letter : 0;
}

const char* TemplateNameOf(const CBaseCharacterObject* character) {
  const CBaseTemplate* tmpl = character ? character->GetTemplate() : nullptr;
  return tmpl ? tmpl->Name : "";
}

// The templates whose "#S" objects are being made, outermost first. A character made among the carried
// items of another parses its own inside that parse (its game start runs there), so the chain is what
// carries what right now.
std::vector<const CBaseTemplate*>& Chain() {
  static std::vector<const CBaseTemplate*> chain;
  return chain;
}

// The objects made so far for the outermost character whose "#S" objects are being made.
int& MadeOnChain() {
  static int made = 0;
  return made;
}

// The chain's template names and the next one, joined by " -> ".
std::string ChainText(const CBaseTemplate* next) {
  std::string text;
  for (const CBaseTemplate* tmpl : Chain()) text += std::string(tmpl->Name) + " -> ";
  return text + (next ? next->Name : "?");
}

// A template on the chain for the length of one parse.
class CChainLink {
 public:
  explicit CChainLink(const CBaseTemplate* tmpl) : linked_(tmpl != nullptr) {
    if (linked_) Chain().push_back(tmpl);
  }
  ~CChainLink() {
    if (linked_) Chain().pop_back();
  }
  CChainLink(const CChainLink&) = delete;
  CChainLink& operator=(const CChainLink&) = delete;

 private:
  bool linked_;
};

// The object of the template under the character, started as a game start starts it.
void MakeCarriedObject(CBaseCharacterObject* character, int32_t templateIndex) {
  CObjectManager* manager = gObjectManager;
  if (!manager) return;
  CBaseObject* object = manager->CreateObjectFromTemplate(templateIndex, character);
  if (!object) return;
  object->ExpandGroupTemplate();
  std::vector<CBaseObject*> collected;
  object->CollectDowntree(collected, false);
  std::vector<int32_t> ids;
  for (CBaseObject* o : collected) {
    manager->AddObjectToTemporaryList(o);
    ids.push_back(o->id);
  }
  const CGameTime time = GameFrame().CurrentFrameTime;
  const auto each = [&](auto&& call) {
    for (const int32_t id : ids)
      if (CBaseObject* o = manager->FindObjectByID(id)) call(o);
  };
  for (int32_t phase = -3; phase <= -1; ++phase)
    each([&](CBaseObject* o) { o->GameStart(time, phase, false); });
  each([&](CBaseObject* o) { o->GameStart(time, 0, false); });
  each([&](CBaseObject* o) { o->GameStart(time, 1, false); });
  // Inside the game start its own walk gives them the init calls and phase 2.
  if (manager->IsBeginningGame()) return;
  each([&](CBaseObject* o) {
    if (!manager->GetUpdateList().Contains(o)) return;
    const int32_t id = o->id;
    RaiseCharacterEvent<SCRIPT_EVENT_ON_INIT>(o);
    if (manager->FindObjectByID(id) != o) return;
    RaiseCharacterEvent<SCRIPT_EVENT_ON_INIT_LEVEL>(o);
    if (manager->FindObjectByID(id) != o) return;
    RaiseCharacterEvent<SCRIPT_EVENT_ON_LEVEL_RELOADED>(o);
  });
  each([&](CBaseObject* o) { o->GameStart(time, 2, false); });
}

}  // namespace

void ParseCarriedItems(CBaseCharacterObject* character, const char* text, char section,
                       std::vector<int32_t>* list) {
  if (!text || !*text) return;
  section = static_cast<char>(std::tolower(static_cast<unsigned char>(section)));
  const size_t length = strnlen(text, static_cast<size_t>(kMaxCarriedItemsText) + 1);
  if (length > static_cast<size_t>(kMaxCarriedItemsText) && gConsole)
    gConsole->print(1, "Carried items description in template %s is longer than %d characters; cut",
                    TemplateNameOf(character), kMaxCarriedItemsText);
  const std::string copy(text, std::min(length, static_cast<size_t>(kMaxCarriedItemsText)));

  // Only the making of "#S" objects can nest; the chain follows it.
  const bool making = character && !list && section == 's';
  const CBaseTemplate* own = making ? character->GetTemplate() : nullptr;
  if (making && Chain().empty()) MadeOnChain() = 0;
  CChainLink link(own);
  int refused = 0;
  std::string firstRefused;
  const int32_t roll = RandomIntScaled(3, 100);
  char current = 0;
  bool active = false;
  int32_t running = 0;
  CTemplateManager* templates = gTemplateManager;
  for (size_t start = 0; start <= copy.size();) {
    size_t end = copy.find("\\n", start);
    if (end == std::string::npos) end = copy.size();
    const std::vector<std::string> tokens = Tokens(copy.substr(start, end - start));
    start = end + 2;
    if (tokens.empty()) continue;
    if (const char header = SectionOf(tokens[0])) {
      current = header;
      active = true;
      running = 0;
      continue;
    }
    if (current != section || !active) continue;
    int32_t percentage = 0;
    if (tokens.size() < 2 || !ParseInt(tokens[1], percentage)) {
      if (character && gConsole)
        gConsole->print(1, "Bad carried items description in template %s", TemplateNameOf(character));
      break;
    }
    // The running sum saturates: a huge percentage cannot wrap it round to a negative one.
    running = percentage > 0 && running > INT32_MAX - percentage   ? INT32_MAX
              : percentage < 0 && running < INT32_MIN - percentage ? INT32_MIN
                                                                   : running + percentage;
    const bool chosen = roll < running;
    if (!list) {
      if (!chosen) continue;
      active = false;
    }
    int32_t count = 0;
    int32_t extra = 0;
    if (tokens.size() > 2 && !ParseInt(tokens[2], count)) count = 0;
    if (tokens.size() > 3 && !ParseInt(tokens[3], extra)) extra = 0;
    if (count == 0) count = 1;
    // One object per chosen entry; the counts only draw from the stream (compared without overflow).
    if (static_cast<int64_t>(count) + extra > 1) RandomInt(3);
    const int32_t index = templates ? templates->FindTemplateByFileName(tokens[0].c_str()) : -1;
    if (index < 0) {
      if (character && gConsole)
        gConsole->print(1, "Bad carried items description in template %s: cannot find template %s\n",
                        TemplateNameOf(character), tokens[0].c_str());
      break;
    }
    CBaseTemplate* entry = templates->GetTemplate(index);
    if (list) {
      list->push_back(index);
    } else if (making) {
      // A template that would carry itself (directly or through the chain), or a chain deeper than the
      // bound, is refused with the chain named; the character goes without that entry.
      const std::vector<const CBaseTemplate*>& chain = Chain();
      const bool cycle = entry && std::find(chain.begin(), chain.end(), entry) != chain.end();
      if (cycle || chain.size() >= static_cast<size_t>(kMaxCarriedItemsDepth)) {
        if (gConsole)
          gConsole->print(
              1, "Carried items of template %s: %s refused (%s)", TemplateNameOf(character),
              tokens[0].c_str(),
              (cycle ? "it carries itself: " + ChainText(entry)
                     : "deeper than " + std::to_string(kMaxCarriedItemsDepth) + ": " + ChainText(entry))
                  .c_str());
        continue;
      }
      if (MadeOnChain() >= kMaxCarriedItemsObjects) {
        if (refused++ == 0) firstRefused = tokens[0];
        continue;
      }
      ++MadeOnChain();
      MakeCarriedObject(character, index);
    }
  }
  if (refused > 0 && gConsole) {
    std::string chain;
    for (const CBaseTemplate* tmpl : Chain()) chain += std::string(chain.empty() ? "" : " -> ") + tmpl->Name;
    gConsole->print(
        1, "Carried items of template %s: %d entries refused (more than %d objects in all: %s, first %s)",
        TemplateNameOf(character), refused, kMaxCarriedItemsObjects, chain.c_str(), firstRefused.c_str());
  }
  if (gObjectManager) gObjectManager->ClearTemporaryList();
}
