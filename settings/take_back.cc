#include "settings/take_back.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "conf/history.h"
#include "conf/kvx_keys.h"
#include "renderer/blacklist.h"

namespace {

const size_t kNone = SIZE_MAX;

T_STATUS Changed_Again() { return T_STATUS::Error(ERROR_CHANGED_AGAIN); }

// The settings taken back as one, each group with the kind that names it.
const struct {
  unsigned m_nKind;
  const char* m_apszKeys[2];  // the second may be null
} kSettingGroups[] = {
    {CHANGED_NAME, {KVX_KEY_SERVER_NAME, nullptr}},
    {CHANGED_LANGUAGE, {KVX_KEY_LANGUAGE, nullptr}},
    {CHANGED_RENDERER, {KVX_KEY_RENDERER_FORCE_DEFAULT, nullptr}},
    {CHANGED_INTERFACE, {KVX_KEY_NETWORK_INTERFACE, KVX_KEY_AUTO_SELECT_INTERFACE}},
};

bool Same_Values(const T_SETTINGS& one, const T_SETTINGS& other, const char* const keys[2]) {
  for (size_t i = 0; i < 2 && keys[i]; ++i)
    if (Setting_Value(one, keys[i]) != Setting_Value(other, keys[i])) return false;
  return true;
}

T_STATUS Take_Back_Settings(const T_SETTINGS& before, const T_SETTINGS& after, unsigned what,
                            T_SETTINGS& current, bool& changed) {
  for (const auto& group : kSettingGroups) {
    if (!(what & group.m_nKind) || Same_Values(before, after, group.m_apszKeys)) continue;
    if (!Same_Values(current, after, group.m_apszKeys)) return Changed_Again();
    changed = true;
    for (size_t i = 0; i < 2 && group.m_apszKeys[i]; ++i) {
      const std::string& value = Setting_Value(before, group.m_apszKeys[i]);
      // A key the file lacked is read as an empty value: it goes again.
      if (value.empty())
        current.erase(group.m_apszKeys[i]);
      else
        current[group.m_apszKeys[i]] = value;
    }
  }
  return T_STATUS();
}

typedef std::unordered_map<std::string_view, size_t> T_INDEX;

// Each name of `folders` with the place of its first folder.
T_INDEX Index_Names(const T_FOLDERS& folders) {
  T_INDEX index;
  index.reserve(folders.size());
  for (size_t at = 0; at < folders.size(); ++at) index.try_emplace(folders[at].first, at);
  return index;
}

// What a change did to the folders, as pairs of a folder before it and the
// one it became: kNone on one side for a folder removed or added.
struct T_FOLDER_PAIRS {
  std::vector<size_t> m_vAfterOf;   // by place before
  std::vector<size_t> m_vBeforeOf;  // by place after
};

// A folder after the change of a name before it is the same folder; so is
// a folder of a new name with the path of one whose name is gone (a
// rename).
T_FOLDER_PAIRS Pair_Folders(const T_FOLDERS& before, const T_FOLDERS& after) {
  T_FOLDER_PAIRS pairs{std::vector<size_t>(before.size(), kNone),
                       std::vector<size_t>(after.size(), kNone)};
  const T_INDEX before_names = Index_Names(before), after_names = Index_Names(after);
  T_INDEX new_paths;
  for (size_t at = 0; at < after.size(); ++at)
    if (!before_names.count(after[at].first)) new_paths.try_emplace(after[at].second, at);
  for (size_t at = 0; at < before.size(); ++at) {
    T_INDEX::const_iterator it = after_names.find(before[at].first);
    if (it == after_names.end()) {
      it = new_paths.find(before[at].second);
      if (it == new_paths.end()) continue;
    }
    if (pairs.m_vBeforeOf[it->second] != kNone) continue;
    pairs.m_vAfterOf[at] = it->second;
    pairs.m_vBeforeOf[it->second] = at;
  }
  return pairs;
}

// A folder of the result, and the place before the change of the folder it
// is (kNone: one the change did not know).
struct T_PLACED {
  FolderEntry m_folderEntry;
  size_t m_nBefore;
  bool m_bBroughtBack;  // its name and path are the ones before the change
};

T_STATUS Take_Back_Folders(const T_FOLDERS& before, const T_FOLDERS& after,
                           T_FOLDERS& current, bool& changed) {
  const T_FOLDER_PAIRS pairs = Pair_Folders(before, after);
  // What the change touched: the folders it added, renamed or moved (each
  // must still be as it left it), those it removed, and the order.
  std::vector<bool> touched(after.size());
  bool any = false, reordered = false;
  for (size_t at = 0; at < after.size(); ++at) {
    const size_t was = pairs.m_vBeforeOf[at];
    touched[at] = was == kNone || before[was] != after[at];
    any = any || touched[at];
  }
  size_t last = 0;
  for (size_t at = 0; at < before.size(); ++at) {
    const size_t now = pairs.m_vAfterOf[at];
    any = any || now == kNone;
    if (now == kNone) continue;
    reordered = reordered || now < last;
    last = now;
  }
  if (!any && !reordered) return T_STATUS();

  // The current folders with the change's own undone in place: its
  // additions left out, its renames and moves given their former name and
  // path. What a later change added or renamed stays as it is.
  const T_INDEX after_names = Index_Names(after);
  std::vector<bool> seen(after.size());
  std::vector<T_PLACED> result;
  result.reserve(current.size() + before.size());
  for (FolderEntry& folder : current) {
    const T_INDEX::const_iterator it = after_names.find(folder.first);
    if (it == after_names.end() || seen[it->second]) {
      result.push_back({std::move(folder), kNone, false});
      continue;
    }
    const size_t at = it->second, was = pairs.m_vBeforeOf[at];
    seen[at] = true;
    if (!touched[at]) {
      result.push_back({std::move(folder), was, false});
      continue;
    }
    if (folder.second != after[at].second) return Changed_Again();
    if (was != kNone) result.push_back({before[was], was, true});
  }
  for (size_t at = 0; at < after.size(); ++at)
    if (touched[at] && !seen[at]) return Changed_Again();

  // An order the change made among the folders it kept goes back to the
  // one before, when no later change reordered them.
  if (reordered) {
    std::vector<size_t> places;
    std::vector<T_PLACED> kept;
    size_t last_after = 0;
    for (size_t at = 0; at < result.size(); ++at) {
      if (result[at].m_nBefore == kNone) continue;
      const size_t now = pairs.m_vAfterOf[result[at].m_nBefore];
      if (now < last_after) return Changed_Again();
      last_after = now;
      places.push_back(at);
      kept.push_back(std::move(result[at]));
    }
    std::sort(kept.begin(), kept.end(), [](const T_PLACED& one, const T_PLACED& other) {
      return one.m_nBefore < other.m_nBefore;
    });
    for (size_t i = 0; i < places.size(); ++i) result[places[i]] = std::move(kept[i]);
  }

  // A folder the change removed comes back right after the nearest folder
  // before it that is still there (first of all when none is).
  std::vector<bool> there(before.size());
  for (const T_PLACED& placed : result)
    if (placed.m_nBefore != kNone) there[placed.m_nBefore] = true;
  std::unordered_map<size_t, std::vector<size_t>> after_place;
  std::vector<size_t> first;
  size_t anchor = kNone;
  for (size_t at = 0; at < before.size(); ++at) {
    if (there[at]) {
      anchor = at;
    } else if (pairs.m_vAfterOf[at] == kNone) {
      (anchor == kNone ? first : after_place[anchor]).push_back(at);
    }
  }
  std::vector<T_PLACED> placed;
  placed.reserve(result.size() + before.size());
  const auto bring_back = [&](const std::vector<size_t>& removed) {
    for (size_t at : removed) placed.push_back({before[at], at, true});
  };
  bring_back(first);
  for (T_PLACED& folder : result) {
    const size_t was = folder.m_nBefore;
    placed.push_back(std::move(folder));
    const auto group = was == kNone ? after_place.end() : after_place.find(was);
    if (group != after_place.end()) bring_back(group->second);
  }

  // What comes back must not take a name or path another folder has now.
  std::unordered_set<std::string_view> names, paths;
  for (const T_PLACED& folder : placed)
    if (folder.m_bBroughtBack) {
      names.insert(folder.m_folderEntry.first);
      paths.insert(folder.m_folderEntry.second);
    }
  for (const T_PLACED& folder : placed)
    if (!folder.m_bBroughtBack &&
        (names.count(folder.m_folderEntry.first) || paths.count(folder.m_folderEntry.second)))
      return Changed_Again();
  if (placed.empty() && !current.empty()) return T_STATUS::Error(ERROR_DEL_FOLDER);

  T_FOLDERS folders;
  folders.reserve(placed.size());
  for (T_PLACED& folder : placed) folders.push_back(std::move(folder.m_folderEntry));
  current.swap(folders);
  changed = true;
  return T_STATUS();
}

// The addresses of a blacklist value (the merge's reading, empty elements
// left out) in their order, and as places into that order sorted by the
// address, the first of equal ones first: lists of views and numbers, far
// smaller than tables of them, so that a long blacklist costs little more
// than its value.
struct T_ADDRESSES {
  explicit T_ADDRESSES(std::string_view value) {
    For_Each_Element(value, WITH_LAST_PIECE, [this](std::string_view address) {
      if (!address.empty()) m_vOrder.push_back(address);
    });
    m_vSorted.resize(m_vOrder.size());
    for (size_t at = 0; at < m_vOrder.size(); ++at) m_vSorted[at] = static_cast<uint32_t>(at);
    std::sort(m_vSorted.begin(), m_vSorted.end(), [this](uint32_t one, uint32_t other) {
      return m_vOrder[one] < m_vOrder[other] || (m_vOrder[one] == m_vOrder[other] && one < other);
    });
  }

  // The places of `address`, as a range of m_vSorted.
  std::pair<std::vector<uint32_t>::const_iterator, std::vector<uint32_t>::const_iterator> Places(
      std::string_view address) const {
    return std::equal_range(m_vSorted.begin(), m_vSorted.end(), address, T_LESS{this});
  }
  bool Has(std::string_view address) const {
    const auto places = Places(address);
    return places.first != places.second;
  }

  std::vector<std::string_view> m_vOrder;
  std::vector<uint32_t> m_vSorted;

 private:
  struct T_LESS {
    const T_ADDRESSES* m_pList;
    bool operator()(uint32_t at, std::string_view address) const {
      return m_pList->m_vOrder[at] < address;
    }
    bool operator()(std::string_view address, uint32_t at) const {
      return address < m_pList->m_vOrder[at];
    }
  };
};

T_STATUS Take_Back_Blacklist(const std::string& before_value, const std::string& after_value,
                             std::string& current, bool& changed) {
  const T_ADDRESSES before(before_value), after(after_value);
  // Blocked by the change (to be unblocked), and unblocked by it (to be
  // blocked again), each sorted and once.
  std::vector<std::string_view> blocked, unblocked;
  for (uint32_t at : after.m_vSorted)
    if (!before.Has(after.m_vOrder[at]) &&
        (blocked.empty() || blocked.back() != after.m_vOrder[at]))
      blocked.push_back(after.m_vOrder[at]);
  for (uint32_t at : before.m_vSorted)
    if (!after.Has(before.m_vOrder[at]) &&
        (unblocked.empty() || unblocked.back() != before.m_vOrder[at]))
      unblocked.push_back(before.m_vOrder[at]);
  if (blocked.empty() && unblocked.empty()) return T_STATUS();
  const auto in = [](const std::vector<std::string_view>& sorted, std::string_view address) {
    return std::binary_search(sorted.begin(), sorted.end(), address);
  };

  // Each still as the change left it; and which addresses of before are
  // still listed.
  std::vector<bool> met(blocked.size()), there(before.m_vOrder.size());
  bool again = false;
  For_Each_Element(current, WITH_LAST_PIECE, [&](std::string_view address) {
    const auto block = std::lower_bound(blocked.begin(), blocked.end(), address);
    if (block != blocked.end() && *block == address) met[block - blocked.begin()] = true;
    again = again || in(unblocked, address);
    const auto places = before.Places(address);
    for (auto place = places.first; place != places.second; ++place) there[*place] = true;
  });
  if (again || std::find(met.begin(), met.end(), false) != met.end()) return Changed_Again();

  // Each comes back right after the nearest address before it that is
  // still listed (first of all when none is), once.
  std::vector<std::string_view> first;
  std::unordered_map<std::string_view, std::vector<std::string_view>> after_address;
  std::vector<bool> placed(unblocked.size());
  std::string_view anchor;
  for (size_t at = 0; at < before.m_vOrder.size(); ++at) {
    const std::string_view address = before.m_vOrder[at];
    if (there[at]) {
      anchor = address;
      continue;
    }
    const auto back = std::lower_bound(unblocked.begin(), unblocked.end(), address);
    if (back == unblocked.end() || *back != address || placed[back - unblocked.begin()]) continue;
    placed[back - unblocked.begin()] = true;
    (anchor.empty() ? first : after_address[anchor]).push_back(address);
  }
  std::string value;
  value.reserve(current.size() + before_value.size() + 1);
  for (std::string_view address : first) Append_Written(value, address);
  For_Each_Element(current, WITH_LAST_PIECE, [&](std::string_view address) {
    if (in(blocked, address)) return;
    Append_Written(value, address);
    const auto group = after_address.find(address);
    if (group == after_address.end()) return;
    for (std::string_view address_back : group->second) Append_Written(value, address_back);
    after_address.erase(group);
  });
  current.swap(value);
  changed = true;
  return T_STATUS();
}

}  // namespace

T_STATUS Take_Back_Change(const T_CONF_VALUES& before, const T_CONF_VALUES& after, unsigned what,
                          T_CONF_VALUES& current, bool& changed) {
  changed = false;
  T_STATUS status = Take_Back_Settings(before.m_mSettings, after.m_mSettings, what,
                                       current.m_mSettings, changed);
  if (status.Ok() && (what & CHANGED_FOLDERS))
    status = Take_Back_Folders(before.m_vFolders, after.m_vFolders, current.m_vFolders, changed);
  if (status.Ok() && (what & CHANGED_BLACKLIST)) {
    std::string& value = current.m_mSettings[KVX_KEY_IP_FILTER];
    status = Take_Back_Blacklist(Setting_Value(before.m_mSettings, KVX_KEY_IP_FILTER),
                                 Setting_Value(after.m_mSettings, KVX_KEY_IP_FILTER), value,
                                 changed);
    // A key the file lacked is read as an empty value: it stays away.
    if (value.empty()) current.m_mSettings.erase(KVX_KEY_IP_FILTER);
  }
  return status;
}
