// qorbridge-servidor: the signalling server on its own, with its rendezvous
// responder and relay. Once listening it prints one line on standard output
// ("escutando ws://IP:PORTA rendezvous=IP:PORTA relay=IP:PORTA") for the
// scripts that start it on port 0; the log goes to standard error.
#include <string.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "qor-base/arquivo_atomico.hpp"
#include "qor-base/log.hpp"
#include "qor-proto/texto_secreto.hpp"
#include "qor-signal/servidor_de_sinalizacao.hpp"
#include "qor-signal/servidor_ice.hpp"

namespace {

constexpr std::string_view kAjuda =
    "uso: qorbridge-servidor [opções]\n"
    "  --endereco IP            endereço de escuta (padrão 0.0.0.0)\n"
    "  --porta N                porta do WebSocket (padrão 8443; 0 escolhe uma livre)\n"
    "  --tls-cert ARQUIVO       certificado PEM (wss; sem ele, ws)\n"
    "  --tls-chave ARQUIVO      chave PEM do certificado\n"
    "  --porta-rendezvous N     porta UDP do rendezvous (padrão: a do WebSocket + 1; 0 escolhe uma livre)\n"
    "  --porta-relay N          porta UDP do relay (padrão: a do WebSocket + 2; 0 escolhe uma livre)\n"
    "  --ice URL                servidor ICE anunciado aos clientes para o WebRTC (repetível):\n"
    "                           stun:HOST:PORTA, turn:HOST:PORTA ou turn:HOST:PORTA?transport=tcp\n"
    "  --ice-usuario NOME       usuário dos servidores turn\n"
    "  --ice-senha-arquivo ARQ  arquivo com a senha dos servidores turn (preferível a --ice-senha,\n"
    "                           que fica visível na lista de processos)\n"
    "  --ice-senha SENHA        senha dos servidores turn\n"
    "  --ajuda                  mostra esta ajuda\n";

struct Opcoes {
  std::string endereco = "0.0.0.0";
  std::uint16_t porta = 8443;
  std::optional<std::string> tls_cert;
  std::optional<std::string> tls_chave;
  std::optional<std::uint16_t> porta_rendezvous;
  std::optional<std::uint16_t> porta_relay;
  std::vector<std::string> ice;
  std::optional<std::string> ice_usuario;
  std::optional<qor::proto::TextoSecreto> ice_senha;
  bool ajuda = false;
};

// The whole file but a final line break; never shown or logged.
std::optional<qor::proto::TextoSecreto> ler_senha(const std::string& caminho) {
  auto lido = qor::ler_arquivo(caminho);
  if (!lido) return std::nullopt;
  std::size_t n = lido->size();
  while (n > 0 && ((*lido)[n - 1] == '\n' || (*lido)[n - 1] == '\r')) --n;
  qor::proto::TextoSecreto senha(lido->substr(0, n));
  explicit_bzero(lido->data(), lido->size());
  return senha;
}

std::optional<std::uint16_t> ler_porta(std::string_view t) {
  unsigned v = 0;
  auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (erro != std::errc{} || fim != t.data() + t.size() || v > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

// The error text, or nothing when the options read well.
std::optional<std::string> ler_opcoes(const std::vector<std::string_view>& args, Opcoes& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto nome = args[i];
    if (nome == "--ajuda") {
      o.ajuda = true;
      continue;
    }
    if (i + 1 >= args.size()) return "falta o valor de " + std::string(nome);
    auto valor = args[++i];
    auto porta = [&](std::optional<std::uint16_t>& destino) -> std::optional<std::string> {
      destino = ler_porta(valor);
      if (!destino) return "porta inválida em " + std::string(nome) + ": " + std::string(valor);
      return std::nullopt;
    };
    std::optional<std::string> erro;
    if (nome == "--endereco") {
      o.endereco = valor;
    } else if (nome == "--porta") {
      std::optional<std::uint16_t> p;
      erro = porta(p);
      if (p) o.porta = *p;
    } else if (nome == "--tls-cert") {
      o.tls_cert = std::string(valor);
    } else if (nome == "--tls-chave") {
      o.tls_chave = std::string(valor);
    } else if (nome == "--porta-rendezvous") {
      erro = porta(o.porta_rendezvous);
    } else if (nome == "--porta-relay") {
      erro = porta(o.porta_relay);
    } else if (nome == "--ice") {
      if (auto v = qor::signal::validar_url_ice(valor); !v) return v.error();
      o.ice.emplace_back(valor);
    } else if (nome == "--ice-usuario") {
      o.ice_usuario = std::string(valor);
    } else if (nome == "--ice-senha") {
      o.ice_senha.emplace(std::string(valor));
    } else if (nome == "--ice-senha-arquivo") {
      o.ice_senha = ler_senha(std::string(valor));
      if (!o.ice_senha) return "não foi possível ler a senha ICE de " + std::string(valor);
    } else {
      return "opção desconhecida: " + std::string(nome);
    }
    if (erro) return erro;
  }
  if (o.tls_cert.has_value() != o.tls_chave.has_value()) return "--tls-cert e --tls-chave vão juntas";
  if (o.ice_usuario.has_value() != o.ice_senha.has_value())
    return "--ice-usuario vai junto com --ice-senha ou --ice-senha-arquivo";
  if (o.ice_usuario && std::none_of(o.ice.begin(), o.ice.end(), [](const std::string& u) { return qor::signal::eh_turn(u); }))
    return "--ice-usuario e a senha ICE servem só a servidores turn: dê um com --ice";
  return std::nullopt;
}

// The UDP ports follow the WebSocket's unless given; port 0 stays 0 (free ones).
std::optional<std::uint16_t> porta_vizinha(std::uint16_t base, unsigned passo) {
  if (base == 0) return 0;
  if (base + passo > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(base + passo);
}

}  // namespace

int main(int argc, char** argv) {
  auto filtro = qor::log::Filtro::ler("warn,qor_signal=info");
  if (std::getenv("QOR_LOG")) filtro = qor::log::Filtro::do_ambiente();
  qor::log::instalar_em_funcao(*filtro, [](std::string_view linha) {
    std::fwrite(linha.data(), 1, linha.size(), stderr);
    if (linha.empty() || linha.back() != '\n') std::fputc('\n', stderr);
  });

  std::vector<std::string_view> args(argv + 1, argv + argc);
  Opcoes o;
  if (auto erro = ler_opcoes(args, o)) {
    std::fprintf(stderr, "qorbridge-servidor: %s\n%.*s", erro->c_str(), static_cast<int>(kAjuda.size()), kAjuda.data());
    return 2;
  }
  if (o.ajuda) {
    std::fwrite(kAjuda.data(), 1, kAjuda.size(), stdout);
    return 0;
  }

  qor::signal::ConfigDoServidor cfg;
  auto ip = qor::proto::EnderecoIp::from_str(o.endereco);
  if (!ip) {
    std::fprintf(stderr, "qorbridge-servidor: endereço inválido: %s\n", o.endereco.c_str());
    return 2;
  }
  cfg.endereco = qor::proto::EnderecoSocket{*ip, o.porta, 0};
  std::string urls_ice;
  for (auto& url : o.ice) {
    urls_ice += (urls_ice.empty() ? "" : " ") + url;
    bool turn = qor::signal::eh_turn(url);
    auto servidores = qor::signal::servidor_ice(std::move(url));
    if (turn && o.ice_usuario) {
      servidores.front().username = *o.ice_usuario;
      servidores.front().credential = *o.ice_senha;
    }
    for (auto& s : servidores) cfg.registro.ice_servers.push_back(std::move(s));
  }
  if (o.tls_cert) cfg.tls = qor::signal::CertificadoTls{*o.tls_cert, *o.tls_chave};
  cfg.porta_rendezvous = o.porta_rendezvous ? o.porta_rendezvous : porta_vizinha(o.porta, 1);
  cfg.porta_relay = o.porta_relay ? o.porta_relay : porta_vizinha(o.porta, 2);
  if (!cfg.porta_rendezvous || !cfg.porta_relay) {
    std::fprintf(stderr, "qorbridge-servidor: a porta %u não deixa lugar para as portas UDP; dê-as com "
                         "--porta-rendezvous e --porta-relay\n", o.porta);
    return 2;
  }

  boost::asio::io_context contexto;
  auto servidor = qor::signal::ServidorDeSinalizacao::iniciar(contexto, std::move(cfg));
  if (!servidor) {
    std::fprintf(stderr, "qorbridge-servidor: não foi possível escutar em %s: %s\n",
                 qor::proto::EnderecoSocket{*ip, o.porta, 0}.para_texto().c_str(), servidor.error().texto().c_str());
    return 1;
  }
  std::printf("%s\n", (*servidor)->linha_de_escuta().c_str());
  std::fflush(stdout);
  QOR_LOG_INFO("qor_signal::servidor", "servidor de sinalização no ar",
               qor::log::campo("endereco", (*servidor)->endereco().para_texto()), qor::log::campo("ice", urls_ice));

  boost::asio::signal_set sinais(contexto, SIGINT, SIGTERM);
  sinais.async_wait([&](const boost::system::error_code&, int) {
    QOR_LOG_INFO("qor_signal::servidor", "encerrando o servidor de sinalização");
    // Every connection is dropped; the threads return once nothing is left to run.
    servidor->reset();
  });

  unsigned fios = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  std::vector<std::thread> extras;
  for (unsigned i = 1; i < fios; ++i) extras.emplace_back([&] { contexto.run(); });
  contexto.run();
  for (auto& t : extras) t.join();
  return 0;
}
