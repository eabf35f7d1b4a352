// One change of the history taken back out of the configuration, every
// later change kept ("revert"): what the change did is told from the
// configuration before it and the one after it, and undone in the current
// one where nothing has changed it again since.
#ifndef SETTINGS_TAKE_BACK_H_
#define SETTINGS_TAKE_BACK_H_

#include "conf/kvx_conf.h"
#include "response/status.h"

// A configuration as the writer takes it.
struct T_CONF_VALUES {
  T_SETTINGS m_mSettings;
  T_FOLDERS m_vFolders;
};

// Takes the change from `before` to `after`, of the kinds `what` (its
// entry's), out of `current`:
// - each setting it changed (name, language, renderer_force_default, and
//   network_interface with auto_select_interface as one) gets its value
//   from before, when the current value is still the one it set;
// - folders, told by name and path (a name gone and a new one with its
//   path: a rename; the same name with another path: a move): one it added
//   is removed, one it renamed or moved gets its name and path back, one
//   it removed comes back at its former place among those still there,
//   and an order it changed among the others comes back, when each is
//   still as it left it and what comes back takes no name or path another
//   folder has now;
// - addresses it blocked are unblocked, those it unblocked blocked again
//   at their former place, when none was unblocked or blocked since.
// Everything else of `current` stays; `changed` tells whether anything was
// taken back (a change of nothing told here, of UTF8 alone say, leaves it
// as it is). 5407 when anything it touched was changed again since, 5401
// when no folder would be left; `current` is then left in any state. Costs
// time of a hash or a binary search for each folder and address of the
// three, and memory for the result and lists of `before` and `after` far
// smaller than their values.
T_STATUS Take_Back_Change(const T_CONF_VALUES& before, const T_CONF_VALUES& after, unsigned what,
                          T_CONF_VALUES& current, bool& changed);

#endif  // SETTINGS_TAKE_BACK_H_
