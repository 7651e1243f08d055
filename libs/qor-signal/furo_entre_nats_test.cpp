// Connection set-up across real NAT routers: network namespaces for a host
// and a viewer, each behind a router of its own that masquerades its LAN and
// drops unsolicited input as home routers do, and the signalling server
// with its rendezvous and relay on the network between the routers. Port-
// keeping routers let the punched holes meet ("FURO DIRETO"); a router that
// picks a new port for every destination does not, and the session goes
// through the relay ("PELO RELAY"). With no UDP let out of the LANs, QUIC
// gives up and the WebRTC fallback goes through a TURN server over TCP
// (coturn beside the signalling server). Needs root (CI runs as root),
// iproute2, nftables and coturn.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <fmt/format.h>

#include "qor-base/log.hpp"
#include "qor-signal/testes/par_de_sessao.hpp"
#include "qor-signal/testes/processo_do_servidor.hpp"

namespace qor::signal {
namespace {

using namespace std::chrono_literals;
using namespace testes;

enum class Nat { MantemPortas, Simetrico };

// Five namespaces named after this process, gone with the object:
//   s:  the server, 203.0.113.254 towards router a and 198.51.100.254 towards b
//   a:  router, LAN 10.1.0.1 (host at 10.1.0.2 in ha), WAN 203.0.113.1
//   b:  router, LAN 10.2.0.1 (viewer at 10.2.0.2 in hb), WAN 198.51.100.1
struct Rede {
  std::string p = fmt::format("qn{}", ::getpid());
  bool pronta = false;

  Rede(Nat nat_de_b, bool udp_bloqueado) {
    std::string script = fmt::format(R"(set -e
P={0}
for n in s a b ha hb; do ip netns add $P$n; ip -n $P$n link set lo up; done
lan() {{ # router host subnet
  ip link add $P$1l type veth peer name $P$1h
  ip link set $P$1l netns $P$1; ip link set $P$1h netns $P$2
  ip -n $P$2 addr add $3.2/24 dev $P$1h; ip -n $P$2 link set $P$1h up
  ip -n $P$2 route add default via $3.1
  ip -n $P$1 addr add $3.1/24 dev $P$1l; ip -n $P$1 link set $P$1l up
}}
wan() {{ # router subnet
  ip link add $P$1w type veth peer name $P$1s
  ip link set $P$1w netns $P$1; ip link set $P$1s netns ${{P}}s
  ip -n $P$1 addr add $2.1/24 dev $P$1w; ip -n $P$1 link set $P$1w up
  ip -n $P$1 route add default via $2.254
  ip -n ${{P}}s addr add $2.254/24 dev $P$1s; ip -n ${{P}}s link set $P$1s up
}}
lan a ha 10.1.0; wan a 203.0.113
lan b hb 10.2.0; wan b 198.51.100
for n in s a b; do ip netns exec $P$n sysctl -qw net.ipv4.ip_forward=1; done
# A default route, as any server has: without one, the TURN server's first
# send to a peer's private address fails with "unreachable" and that relay
# socket never reads again.
ip -n ${{P}}s route add default via 203.0.113.1
router() {{ # router masquerade-options
  ip netns exec $P$1 nft -f - <<FIM
table ip qor {{
  chain saida {{ type nat hook postrouting priority 100; oifname "$P$1w" masquerade $2; }}
  chain passagem {{ type filter hook forward priority 0; policy drop;
    ct state established,related accept; iifname "$P$1l" {2} accept; }}
  # Dropped before it is confirmed, an unsolicited packet leaves no entry
  # that would make the router move the next outgoing mapping to another port.
  chain entrada {{ type filter hook input priority 0; policy accept; iifname "$P$1w" ct state new drop; }}
}}
FIM
}}
router a ""
router b "{1}"
)",
                                     p, nat_de_b == Nat::Simetrico ? "fully-random" : "",
                                     udp_bloqueado ? "meta l4proto != udp" : "");
    pronta = rodar(script);
  }
  ~Rede() {
    rodar(fmt::format("for n in s a b ha hb; do ip netns del {}$n 2>/dev/null; done; true", p));
  }
  std::string ns(std::string_view n) const { return p + std::string(n); }

  static bool rodar(const std::string& script) {
    FILE* f = ::popen("bash -s >/dev/null 2>&1", "w");
    if (!f) return false;
    std::fwrite(script.data(), 1, script.size(), f);
    return ::pclose(f) == 0;
  }
};

// One side in a child process inside its namespace; what it saw comes back
// through a pipe, one line each: "registrado", then the set-up's telling log
// lines and the outcome ("fim …").
struct Lado {
  pid_t pid = -1;
  LeitorDeLinhas saida;

  Lado(const std::string& netns, LadoDoPar par) {
    int t[2];
    if (::pipe2(t, O_CLOEXEC) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(t[0]);
      int fd = t[1];
      auto escrever = [fd](std::string l) {
        l += '\n';
        (void)!::write(fd, l.data(), l.size());
      };
      if (!entrar_na_rede(netns)) {
        escrever("fim sem namespace");
        ::_exit(1);
      }
      std::mutex m;
      std::vector<std::string> vistas;
      log::instalar_em_funcao(*log::Filtro::ler("info"), [&](std::string_view l) {
        for (auto trecho : {"FURO DIRETO", "PELO RELAY", "PREFLETIDO", "falha de LEITURA"})
          if (l.find(trecho) != std::string_view::npos) {
            std::lock_guard g(m);
            vistas.emplace_back(trecho);
          }
      });
      par.ao_registrar = [&] { escrever("registrado"); };
      boost::asio::io_context ctx;
      Desfecho d{"não terminou"};
      boost::asio::co_spawn(ctx, [&]() -> net::awaitable<void> {
        d = co_await jogar_lado(std::move(par));
        ctx.stop();
      }, [](std::exception_ptr) {});
      ctx.run_for(40s);
      log::instalar_em_funcao(*log::Filtro::ler(""), [](std::string_view) {});
      for (auto& v : vistas) escrever("log " + v);
      escrever("fim " + d.texto);
      ::_exit(0);
    }
    ::close(t[1]);
    saida.fd = t[0];
  }
  ~Lado() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// coturn in the server's namespace, on TCP only, with one fixed test user;
// its configuration in a private folder, gone with the object.
struct Turn {
  pid_t pid = -1;
  LeitorDeLinhas saida;
  std::filesystem::path pasta;

  explicit Turn(const std::string& netns) {
    std::string modelo = (std::filesystem::temp_directory_path() / "qor-turn-XXXXXX").string();
    if (!::mkdtemp(modelo.data())) return;
    pasta = modelo;
    std::ofstream(pasta / "turn.conf")
        << "listening-ip=203.0.113.254\nlistening-port=3478\nrelay-ip=203.0.113.254\n"
           "no-udp\nno-tls\nno-dtls\nno-cli\nlt-cred-mech\nfingerprint\n"
           "user=qor:turn-de-teste\nrealm=qorbridge.teste\nverbose\nlog-file=stdout\nsimple-log\n"
        << "userdb=" << (pasta / "turndb").string() << "\npidfile=" << (pasta / "turn.pid").string() << "\n";
    std::ofstream(pasta / "senha") << "turn-de-teste\n";
    int t[2];
    if (::pipe2(t, O_CLOEXEC) != 0) return;
    // Read only until it listens: room for the rest of its talk, so it
    // never blocks on a full pipe while it relays.
    ::fcntl(t[0], F_SETPIPE_SZ, 1 << 20);
    auto conf = (pasta / "turn.conf").string();
    pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::dup2(t[1], STDOUT_FILENO);
      ::dup2(t[1], STDERR_FILENO);
      if (!entrar_na_rede(netns)) ::_exit(126);
      ::execlp("turnserver", "turnserver", "-c", conf.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(t[1]);
    saida.fd = t[0];
  }
  ~Turn() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    if (!pasta.empty()) std::filesystem::remove_all(pasta, ec);
  }
};

struct Resultado {
  std::vector<std::string> host, viewer;
};

Resultado sessao_entre_nats(Nat nat_de_b, bool udp_bloqueado = false) {
  Resultado r;
  Rede rede(nat_de_b, udp_bloqueado);
  EXPECT_TRUE(rede.pronta) << "a rede de teste não foi montada";
  if (!rede.pronta) return r;
  OpcoesDoProcesso o;
  o.endereco = "0.0.0.0";
  o.netns = rede.ns("s");
  transport::AjustesDaConexaoQuic ajustes;
  ajustes.tempos.prazo_do_furo = 600ms;
  ajustes.tempos.prazo_da_corrida = 3s;
  ajustes.tempos.prazo_do_relay = 3s;
  std::optional<Turn> turn;
  if (udp_bloqueado) {
    turn.emplace(rede.ns("s"));
    EXPECT_TRUE(turn->saida.esperar_linha("TCP listener opened on : 203.0.113.254:3478", 15s)) << "o TURN não subiu";
    o.extras = {"--ice", "turn:203.0.113.254:3478?transport=tcp", "--ice-usuario", "qor", "--ice-senha-arquivo",
                (turn->pasta / "senha").string()};
    // Nothing gets through over UDP: QUIC gives up early.
    ajustes.tempos.rendezvous_tentativas = 2;
    ajustes.tempos.prazo_do_relay = 1s;
  }
  ProcessoDoServidor servidor(o);
  EXPECT_TRUE(servidor.linha.starts_with("escutando ws://0.0.0.0:")) << servidor.linha;
  auto porta = servidor.campo("escutando ws://0.0.0.0:");

  LadoDoPar host{true, "ws://203.0.113.254:" + porta, "k7m9p3qx", std::nullopt, ajustes, {}, udp_bloqueado};
  LadoDoPar viewer{false, "ws://198.51.100.254:" + porta, "k7m9p3qx", std::nullopt, ajustes, {}, udp_bloqueado};
  Lado h(rede.ns("ha"), host);
  EXPECT_TRUE(h.saida.esperar_linha("registrado", 10s));
  Lado v(rede.ns("hb"), viewer);
  v.saida.esperar_linha("fim ", 40s);
  h.saida.esperar_linha("fim ", 40s);
  r.viewer = v.saida.linhas;
  r.host = h.saida.linhas;
  return r;
}

bool tem(const std::vector<std::string>& l, std::string_view s) { return std::find(l.begin(), l.end(), s) != l.end(); }

class FuroEntreNats : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "montar namespaces de rede exige root";
    if (std::system("command -v ip >/dev/null && command -v nft >/dev/null") != 0)
      GTEST_SKIP() << "faltam iproute2 ou nftables (scripts/setup instala)";
  }
};

TEST_F(FuroEntreNats, RoteadoresQueMantemAsPortasDeixamOFuroDiretoFechar) {
  auto r = sessao_entre_nats(Nat::MantemPortas);
  ASSERT_FALSE(r.viewer.empty());
  ASSERT_FALSE(r.host.empty());
  EXPECT_EQ(r.viewer.back(), "fim ok tela 1920");
  EXPECT_EQ(r.host.back(), "fim ok redimensionou 1280");
  for (const auto* l : {&r.host, &r.viewer}) {
    EXPECT_TRUE(tem(*l, "log FURO DIRETO"));
    // The peer's announced public address is where its punches come from:
    // nothing new to learn or to race twice, and the orderly close is no failure.
    EXPECT_FALSE(tem(*l, "log PREFLETIDO"));
    EXPECT_FALSE(tem(*l, "log falha de LEITURA"));
  }
}

TEST_F(FuroEntreNats, ComOUdpBloqueadoOQuicDesisteEOWebRtcPassaPeloTurnSobreTcp) {
  if (std::system("command -v turnserver >/dev/null") != 0) GTEST_SKIP() << "falta o coturn (scripts/setup instala)";
  auto r = sessao_entre_nats(Nat::MantemPortas, true);
  ASSERT_FALSE(r.viewer.empty());
  ASSERT_FALSE(r.host.empty());
  EXPECT_EQ(r.viewer.back(), "fim ok tela 1920 pelo webrtc") << testing::PrintToString(r.viewer);
  EXPECT_EQ(r.host.back(), "fim ok redimensionou 1280 pelo webrtc") << testing::PrintToString(r.host);
}

TEST_F(FuroEntreNats, UmRoteadorQueTrocaAPortaPorDestinoLevaAoRelay) {
  auto r = sessao_entre_nats(Nat::Simetrico);
  ASSERT_FALSE(r.viewer.empty());
  ASSERT_FALSE(r.host.empty());
  EXPECT_EQ(r.viewer.back(), "fim ok tela 1920");
  EXPECT_EQ(r.host.back(), "fim ok redimensionou 1280");
  for (const auto* l : {&r.host, &r.viewer}) {
    EXPECT_TRUE(tem(*l, "log PELO RELAY"));
    EXPECT_FALSE(tem(*l, "log falha de LEITURA"));
  }
}

}  // namespace
}  // namespace qor::signal
