// The opening of the helper conversation over a real socketpair: frames
// written whole, read back header first, and the helper closing its end when
// it stops serving.
#include "qor-proto/conversa_do_ajudante.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "qor-proto/depuracao.hpp"

namespace qor::proto {
namespace {

using Bytes = std::vector<std::uint8_t>;
const GeometriaDaTela kTela{1920, 1080, 0, 0, "tela"};

// One blocking end; every read gives up after five seconds, so a broken
// conversation fails the test instead of hanging it.
class Ponta {
 public:
  explicit Ponta(int fd) : fd_(fd) {
    timeval prazo{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &prazo, sizeof prazo);
  }
  Ponta(const Ponta&) = delete;
  ~Ponta() { fechar(); }

  void fechar() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void fechar_escrita() { ::shutdown(fd_, SHUT_WR); }

  bool escrever(std::span<const std::uint8_t> b) {
    while (!b.empty()) {
      ssize_t n = ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      b = b.subspan(static_cast<std::size_t>(n));
    }
    return true;
  }
  bool escrever(const Pedido& p) { return escrever(*moldura_de_pedido(p)); }
  bool escrever(const Evento& e) { return escrever(*moldura_de_evento(e)); }

  // One whole frame; nothing when the other end closed before a header.
  std::expected<std::optional<Moldura>, std::string> receber() {
    std::array<std::uint8_t, kCabecalhoDaMoldura> cab{};
    auto r = ler_exato(cab);
    if (!r) return std::unexpected(r.error());
    if (!*r) return std::nullopt;
    auto c = ler_cabecalho(cab);
    if (!c) return std::unexpected(c.error().texto());
    Bytes payload(c->tamanho);
    auto p = ler_exato(payload);
    if (!p) return std::unexpected(p.error());
    if (!*p) return std::unexpected(std::string("fim no meio da moldura"));
    auto m = ler_moldura(c->tipo, payload);
    if (!m) return std::unexpected(m.error().texto());
    return std::move(*m);
  }

  // The window's read of one event.
  json::Resultado<Evento> receber_evento() {
    auto m = receber();
    if (!m || !*m) {
      ADD_FAILURE() << "sem evento: " << (m ? "fim" : m.error());
      return std::unexpected(json::Erro{json::TipoDeErro::Sintaxe, "sem evento", {}});
    }
    return evento_da_moldura(std::get<Moldura::Json>((*m)->v).bytes);
  }

 private:
  // false: the stream ended before the first byte.
  std::expected<bool, std::string> ler_exato(std::span<std::uint8_t> b) {
    std::size_t lidos = 0;
    while (lidos < b.size()) {
      ssize_t n = ::recv(fd_, b.data() + lidos, b.size() - lidos, 0);
      if (n == 0) {
        if (lidos == 0) return false;
        return std::unexpected(std::string("fim no meio da leitura"));
      }
      if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
      lidos += static_cast<std::size_t>(n);
    }
    return true;
  }

  int fd_;
};

// The helper's side: the opening, which is the production rule, then every
// later frame read and left alone until the window closes.
void servir(Ponta& p, bool como_system) {
  auto primeira = p.receber();
  if (!primeira || !*primeira) return;
  auto abertura = abrir_conversa(**primeira, como_system);
  if (abertura.resposta) p.escrever(*abertura.resposta);
  if (!abertura.servir) return;
  for (;;) {
    auto m = p.receber();
    if (!m || !*m) return;
  }
}

// A window end talking to a helper end on its own thread; the helper closes
// its end when it stops serving.
struct Conversa {
  explicit Conversa(bool como_system) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
    janela.emplace(fds[0]);
    ajudante.emplace(fds[1]);
    thread = std::thread([this, como_system] {
      servir(*ajudante, como_system);
      ajudante->fechar();
    });
  }
  ~Conversa() {
    janela->fechar_escrita();
    thread.join();
  }
  std::optional<Ponta> janela;
  std::optional<Ponta> ajudante;
  std::thread thread;
};

void espera_fim(Ponta& p) {
  auto m = p.receber();
  ASSERT_TRUE(m) << m.error();
  EXPECT_FALSE(*m) << "o ajudante devia ter fechado o canal";
}

TEST(ConversaDoAjudante, apresentacao_aceita_e_o_ajudante_serve_ate_a_janela_fechar) {
  Conversa c(true);
  auto& j = *c.janela;
  ASSERT_TRUE(j.escrever(Pedido{Pedido::Apresentar{kVersaoDoCanal}}));
  auto como_system = resposta_a_apresentar(j.receber_evento());
  ASSERT_TRUE(como_system) << como_system.error();
  EXPECT_TRUE(*como_system);
  // The answer to a video start, as the window reads it.
  auto video = resposta_a_iniciar_video(Evento{Evento::VideoIniciado{CodecNoCanal::H264, kTela}});
  ASSERT_TRUE(video) << video.error();
  EXPECT_EQ(*video, (Evento::VideoIniciado{CodecNoCanal::H264, kTela}));

  j.fechar_escrita();
  espera_fim(j);
}

TEST(ConversaDoAjudante, helper_que_nao_roda_como_system_diz_isso) {
  Conversa c(false);
  ASSERT_TRUE(c.janela->escrever(Pedido{Pedido::Apresentar{kVersaoDoCanal}}));
  auto como_system = resposta_a_apresentar(c.janela->receber_evento());
  ASSERT_TRUE(como_system) << como_system.error();
  EXPECT_FALSE(*como_system);
}

TEST(ConversaDoAjudante, primeira_moldura_que_nao_abre_a_conversa) {
  struct Caso {
    std::string_view nome;
    Bytes primeira;
    std::optional<std::string_view> resposta;  // none: closed without an answer
  };
  const Caso casos[] = {
      {"injetar", *moldura_de_pedido(Pedido{Pedido::Injetar{{InputEvent::MouseMove{1, 2}}}}),
       "o primeiro pedido tem de ser Apresentar"},
      {"enumerar", *moldura_de_pedido(Pedido{Pedido::EnumerarTelas{}}), "o primeiro pedido tem de ser Apresentar"},
      {"versao 2", *moldura_de_pedido(Pedido{Pedido::Apresentar{2}}),
       "versão do canal não bate: a janela fala 2, o ajudante fala 1. Reinicie o serviço do Qor Bridge para ele "
       "pegar o binário novo."},
      {"versao 0", *moldura_de_pedido(Pedido{Pedido::Apresentar{0}}),
       "versão do canal não bate: a janela fala 0, o ajudante fala 1. Reinicie o serviço do Qor Bridge para ele "
       "pegar o binário novo."},
      {"json ilegivel", *montar_moldura(kMolduraJson, std::string_view(R"({"p":"apresentar"})")), std::nullopt},
      {"nao e json", *montar_moldura(kMolduraNitidez, std::string_view(R"({"p":"apresentar","versao":1})")),
       std::nullopt},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Conversa c(true);
    auto& j = *c.janela;
    ASSERT_TRUE(j.escrever(caso.primeira));
    if (caso.resposta) {
      auto r = resposta_a_apresentar(j.receber_evento());
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *caso.resposta);
    }
    espera_fim(j);
  }
}

TEST(ConversaDoAjudante, a_janela_recusa_a_resposta_fora_de_hora) {
  const Evento geometria{Evento::Geometria{{1280, 1024, -1280, 0, "tela"}}};
  auto r = resposta_a_apresentar(geometria);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "o ajudante respondeu fora de hora: "
            R"(Geometria(GeometriaDaTela { largura: 1280, altura: 1024, x: -1280, y: 0, nome: "tela" }))");
  EXPECT_EQ(resposta_a_apresentar(Evento{Evento::VideoIniciado{CodecNoCanal::Vp8, kTela}}).error(),
            "o ajudante respondeu fora de hora: VideoIniciado { codec: Vp8, tela: "
            R"(GeometriaDaTela { largura: 1920, altura: 1080, x: 0, y: 0, nome: "tela" } })");

  EXPECT_EQ(resposta_a_iniciar_video(Evento{Evento::Telas{}}).error(),
            "o ajudante não abriu o vídeo: Telas { telas: [] }");
  EXPECT_EQ(resposta_a_iniciar_video(Evento{Evento::EntradaMorreu{}}).error(),
            "o ajudante não abriu o vídeo: EntradaMorreu");
  // The helper's own failure is the step's text as it stands.
  EXPECT_EQ(resposta_a_iniciar_video(Evento{Evento::Erro{"não achei a tela: 3"}}).error(), "não achei a tela: 3");

  auto ilegivel = resposta_a_apresentar(evento_da_moldura(std::string_view(R"({"versao":1})")));
  ASSERT_FALSE(ilegivel);
  EXPECT_EQ(ilegivel.error(), "o ajudante falou o que eu não entendi: missing field `e` at line 1 column 12");
}

}  // namespace
}  // namespace qor::proto
