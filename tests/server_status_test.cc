#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "conf/app_paths.h"
#include "platform/nas_path_values.h"
#include "tests/fake_nas.h"
#include "tests/test_vocabulary.h"

namespace {

// A process with the given arguments on its command line (after
// "sh -c 'read line' sh"), which runs until it is destroyed.
class T_FAKE_PROCESS {
 public:
  explicit T_FAKE_PROCESS(const std::vector<std::string>& arguments) {
    int control[2];
    if (pipe(control) != 0) throw std::runtime_error("pipe failed");
    fflush(stdout);
    m_nPid = fork();
    if (m_nPid < 0) throw std::runtime_error("fork failed");
    if (m_nPid == 0) {
      dup2(control[0], 0);
      close(control[0]);
      close(control[1]);
      std::vector<char*> argv = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                                 const_cast<char*>("read line"), const_cast<char*>("sh")};
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv("/bin/sh", argv.data());
      _exit(127);
    }
    close(control[0]);
    m_nControl = control[1];
  }
  ~T_FAKE_PROCESS() {
    close(m_nControl);
    Wait_For_Child(m_nPid, "a process standing in for the media server");
  }
  T_FAKE_PROCESS(const T_FAKE_PROCESS&) = delete;
  T_FAKE_PROCESS& operator=(const T_FAKE_PROCESS&) = delete;

  // Until the process has run its shell, its command line is this test's.
  void Wait_Until_Started() const {
    const std::string cmdline = "/proc/" + std::to_string(m_nPid) + "/cmdline";
    for (int tries = 0; tries < 10000; ++tries) {
      char first[3] = "";
      const int fd = open(cmdline.c_str(), O_RDONLY);
      const ssize_t n = fd >= 0 ? read(fd, first, sizeof first) : -1;
      if (fd >= 0) close(fd);
      if (n == 3 && std::string(first, 3) == std::string("sh\0", 3)) return;
      usleep(1000);
    }
    ADD_FAILURE() << "the process did not start";
  }

 private:
  pid_t m_nPid = -1;
  int m_nControl = -1;
};

// A socket listening on a free port of 127.0.0.1 with room for `backlog`
// connections not yet accepted (none are ever accepted).
class T_LISTENER {
 public:
  explicit T_LISTENER(int backlog = 16) {
    m_nFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_nFd < 0 || bind(m_nFd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(m_nFd, backlog) != 0 ||
        getsockname(m_nFd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("no listening socket");
    m_nPort = ntohs(address.sin_port);
  }
  ~T_LISTENER() {
    if (m_nQueued >= 0) close(m_nQueued);
    close(m_nFd);
  }
  T_LISTENER(const T_LISTENER&) = delete;
  T_LISTENER& operator=(const T_LISTENER&) = delete;

  int Port() const { return m_nPort; }

  // Fills its queue (of one, for a backlog of 0) with a connection that is
  // never accepted: the kernel then drops every further attempt
  // unanswered, as a port behind a firewall does.
  void Fill_Queue() {
    m_nQueued = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(m_nPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_nQueued < 0 || connect(m_nQueued, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("no connection to queue");
  }

 private:
  int m_nFd = -1;
  int m_nPort = 0;
  int m_nQueued = -1;
};

// A port that nothing listens on (it was free a moment ago).
int Closed_Port() {
  const T_LISTENER listener;
  return listener.Port();
}

void Write_Conf(const T_FAKE_NAS& nas, const std::string& port_line) {
  nas.Write(KVX_CONF_PATH, "server_name = Box\n" + port_line + "folders = /volume1/Music,\n");
  nas.Write(SHARE_CONF_PATH, "Music\n");
  nas.Write(DBINFO_PATH, "1700000000\n1\n2\n3\n");
}

std::string Port_Line(int port) { return "http_port = " + std::to_string(port) + "\n"; }

std::string Status_Line(bool running, long long since, int port, bool answers) {
  return std::string("{ \"success\": true, \"running\": ") + (running ? "true" : "false") +
         ", \"since\": " + std::to_string(since) + ", \"port\": " + std::to_string(port) +
         ", \"answers\": " + (answers ? "true" : "false") + " }";
}

// The value of `key` in the JSON object `body`, as JSON text.
std::string Member(const std::string& body, const char* key) {
  json_object* object = json_tokener_parse(body.c_str());
  json_object* value = nullptr;
  const std::string text = object && json_object_object_get_ex(object, key, &value)
                               ? json_object_to_json_string(value)
                               : "(none)";
  json_object_put(object);
  return text;
}

}  // namespace

TEST(ServerStatus, NothingRunsAndNothingAnswers) {
  T_FAKE_NAS nas;
  const int port = Closed_Port();
  Write_Conf(nas, Port_Line(port));
  const T_CGI_RESULT result = nas.Get("act=serverstatus");
  EXPECT_EQ(0, result.m_nExitStatus);
  EXPECT_EQ(Status_Line(false, 0, port, false), result.m_strBody);
}

// The media server runs when the control script has started the Java
// runtime with kvx.jar; the scanner's class path holds the jar too, and
// another NAS root's server is another server.
TEST(ServerStatus, RunningIsTheMediaServersCommandLine) {
  T_FAKE_NAS nas;
  const T_LISTENER listener;
  Write_Conf(nas, Port_Line(listener.Port()));
  const std::string jar = nas.Path(KVX_JAR_PATH);
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    bool running;
  } cases[] = {
      {"the media server", {nas.Path(NAS_JAVA_PATH), "-Xmx256M", "-jar", jar}, true},
      {"the jar last but one", {"-jar", jar, "--port", "8200"}, true},
      {"the scanner", {"-cp", nas.Path(SCANNER_TAG_JAR_PATH) + ":" + jar, "velmora.Scanner"}, false},
      {"the jar without -jar", {"-Xmx256M", jar}, false},
      {"-jar apart from the jar", {"-jar", "-Xmx256M", jar}, false},
      {"another root's server", {"-jar", "/elsewhere" KVX_JAR_PATH}, false},
      {"a longer path", {"-jar", jar + ".old"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const time_t before = time(nullptr);
    T_FAKE_PROCESS process(c.arguments);
    process.Wait_Until_Started();
    const time_t after = time(nullptr);
    const T_CGI_RESULT result = nas.Get("act=serverstatus");
    EXPECT_EQ(c.running ? "true" : "false", Member(result.m_strBody, "running"));
    EXPECT_EQ("true", Member(result.m_strBody, "answers"));
    const long long since = std::stoll(Member(result.m_strBody, "since"));
    if (c.running) {
      // The kernel tells boot time in whole seconds.
      EXPECT_GE(since, before - 2);
      EXPECT_LE(since, after + 1);
    } else {
      EXPECT_EQ(0, since);
    }
  }
}

// A port that takes no connection (its queue full, so the kernel drops
// every attempt unanswered) is given its time, and no more.
TEST(ServerStatus, APortThatDoesNotAcceptDoesNotAnswer) {
  T_FAKE_NAS nas;
  T_LISTENER listener(0);
  listener.Fill_Queue();
  Write_Conf(nas, Port_Line(listener.Port()));
  EXPECT_EQ(Status_Line(false, 0, listener.Port(), false), nas.Get("act=serverstatus").m_strBody);
}

// KVX.conf's http_port, or the media server's own 8200 when it names no
// port.
TEST(ServerStatus, PortFromTheConfiguration) {
  const struct {
    const char* line;
    const char* port;
  } cases[] = {
      {"", "8200"},
      {"http_port = 9000\n", "9000"},
      {"http_port=  08081  \n", "8081"},
      {"http_port = 65535\n", "65535"},
      {"http_port = 65536\n", "8200"},
      {"http_port = 0\n", "8200"},
      {"http_port = -1\n", "8200"},
      {"http_port = 80x\n", "8200"},
      {"http_port = 0000080\n", "80"},
      {"http_port = 99999999999999999999\n", "8200"},
      {"http_port = \n", "8200"},
  };
  T_FAKE_NAS nas;
  for (const auto& c : cases) {
    Write_Conf(nas, c.line);
    const T_CGI_RESULT result = nas.Get("act=serverstatus");
    EXPECT_EQ(c.port, Member(result.m_strBody, "port")) << c.line;
    EXPECT_EQ("true", Member(result.m_strBody, "success")) << c.line;
  }
}

TEST(ServerStatus, ReadsTheConfigurationAsEveryReaderDoes) {
  T_FAKE_NAS nas;
  EXPECT_EQ(CONF_FILES_LINE, nas.Post("act=serverstatus", "").m_strBody);
  Write_Conf(nas, Port_Line(Closed_Port()));
  nas.Write(KVX_CONF_PATH, "");
  EXPECT_EQ("8200", Member(nas.Post("", "act=serverstatus").m_strBody, "port"));
}
