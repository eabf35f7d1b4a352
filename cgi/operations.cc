#include "cgi/operations.h"

#include <cstring>

namespace {

// Compared in this order, whole text, case-sensitive.
const T_OPERATION kOperations[] = {
    {nullptr, nullptr},
};

}  // namespace

const T_OPERATION* Find_Operation(const char* act) {
  for (const T_OPERATION* op = kOperations; op->m_pszAct; ++op)
    if (strcmp(op->m_pszAct, act) == 0) return op;
  return nullptr;
}
