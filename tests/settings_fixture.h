// The app's configuration as the tests of the operations lay it out, and
// a snapshot of it for "nothing was written" checks.
#ifndef TESTS_SETTINGS_FIXTURE_H_
#define TESTS_SETTINGS_FIXTURE_H_

#include <string>

#include "tests/fake_nas.h"
#include "tests/test_vocabulary.h"

// Writes KVX.conf and SHARE.conf as given, a DBINFO and a UTF8 file.
void Install_Conf(const T_FAKE_NAS& nas, const std::string& kvx_conf, const std::string& share_conf);

// The four configuration files' contents ("-" for a missing one), for
// comparing before and after a request.
std::string Conf_Snapshot(const T_FAKE_NAS& nas);

#endif  // TESTS_SETTINGS_FIXTURE_H_
