/*
 * Exercises the audit trail from the ring in memory to the bytes on disk and back. The Trilha
 * fixture gives each file test its own temporary directory, and Avisos collects the trail's
 * warnings while it lives. Log output is redirected for the whole process, so a test that captures
 * it must restore standard output before the captured storage goes away. The last test forks two
 * writers onto one file to check that their lines stay whole.
 */
#include "qor-session/auditoria.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "qor-base/arquivo_atomico.hpp"
#include "qor-base/log.hpp"

namespace qor::session {
namespace {

using A = AcaoAuditada;

// Dereferences the result unchecked, so v must be a number that PeerId accepts; the tests use
// nine-digit ones.
proto::PeerId id(std::uint32_t v) { return *proto::PeerId::novo(v); }

// Takes the stamp as an argument, unlike EventoAuditoria::novo, so that expected lines and events
// can be written out exactly.
EventoAuditoria evento(std::uint64_t em, std::optional<proto::PeerId> peer, AcaoAuditada acao,
                       std::optional<std::string> origem = std::nullopt) {
  return {em, peer, std::move(origem), std::move(acao)};
}

// Warnings of the trail, as the log writes them.
class Avisos {
 public:
  // The installed function holds this, so the object must stay where it is for as long as it is
  // installed.
  Avisos() {
    log::instalar_em_funcao(*log::Filtro::ler("warn"), [this](std::string_view l) {
      std::lock_guard g(m_);
      linhas_.emplace_back(l);
    });
  }
  // Runs before the members are destroyed, so the log has let go of the callback by the time
  // linhas_ and m_ vanish.
  ~Avisos() { log::instalar_na_saida_padrao(log::Filtro::padrao()); }
  std::vector<std::string> linhas() {
    // Returns a copy made under the lock, which the caller can walk without holding it.
    std::lock_guard g(m_);
    return linhas_;
  }

 private:
  std::mutex m_;
  std::vector<std::string> linhas_;
};

class Trilha : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char modelo[] = "/tmp/qor-auditoria-XXXXXX";
    pasta_ = ::mkdtemp(modelo);
    arquivo_ = pasta_ / "auditoria.jsonl";
  }
  void TearDown() override { std::filesystem::remove_all(pasta_); }
  // The temporary stream closes at the end of the statement, so the text is on file before the
  // test reads it. Earlier content is replaced, and binary mode leaves the line endings alone.
  void gravar(std::string_view texto) { std::ofstream(arquivo_, std::ios::binary) << texto; }

  std::filesystem::path pasta_;
  std::filesystem::path arquivo_;
};

// Pins the file format byte for byte: key order, null for an absent peer or origin, and the peer
// as a string. The refusal reason covers escaping: quote, backslash and control characters are
// escaped, while 0x7f, the slash and accented letters go out as they are.
TEST_F(Trilha, linhas_exatas) {
  auto trilha = TrilhaAuditoria::com_arquivo(10, arquivo_);
  ASSERT_TRUE(trilha.registrar(evento(1718000000, id(123456789), A{A::Autenticado{}})));
  ASSERT_TRUE(trilha.registrar(
      evento(1718000042, id(123456789), A{A::TransferiuArquivo{"notas.txt", 2048, Direcao::recebido}})));
  ASSERT_TRUE(trilha.registrar(evento(1718000100, std::nullopt, A{A::OrigemBloqueada{30}})));
  ASSERT_TRUE(trilha.registrar(
      evento(7, std::nullopt, A{A::ConexaoRecusada{"\"\\\b\t\n\f\r\x01\x1f\x7f/ção"}}, "203.0.113.9")));
  EXPECT_EQ(*qor::ler_arquivo(arquivo_),
            "{\"em\":1718000000,\"peer\":\"123456789\",\"origem\":null,\"acao\":\"autenticado\"}\n"
            "{\"em\":1718000042,\"peer\":\"123456789\",\"origem\":null,\"acao\":\"transferiu_arquivo\","
            "\"nome\":\"notas.txt\",\"bytes\":2048,\"direcao\":\"recebido\"}\n"
            "{\"em\":1718000100,\"peer\":null,\"origem\":null,\"acao\":\"origem_bloqueada\",\"segundos\":30}\n"
            "{\"em\":7,\"peer\":null,\"origem\":\"203.0.113.9\",\"acao\":\"conexao_recusada\","
            "\"motivo\":\"\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u001f\x7f/ção\"}\n");
  struct stat st{};
  ::stat(arquivo_.c_str(), &st);
  // The mask drops the file type bits; only the owner may read and write the new file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Trilha, cada_acao_volta_do_arquivo) {
  const std::vector<AcaoAuditada> acoes = {
      A{A::ConexaoSolicitada{}},
      A{A::ConexaoRecusada{"peer bloqueado nesta máquina"}},
      A{A::Autenticado{}},
      A{A::AutenticacaoFalhou{}},
      A{A::Visualizou{}},
      A{A::Controlou{}},
      A{A::TransferiuArquivo{"relatório.pdf", UINT64_MAX, Direcao::enviado}},
      A{A::Clipboard{"texto", 12, Direcao::recebido}},
      A{A::TransferenciaCancelada{"a\tb", Direcao::recebido}},
      A{A::Desconectado{}},
      A{A::OrigemBloqueada{3600}},
  };
  // Runs parallel to acoes: entry i is the name expected for action i.
  const std::vector<std::string_view> nomes = {
      "conexao_solicitada", "conexao_recusada", "autenticado", "autenticacao_falhou",     "visualizou",
      "controlou",          "transferiu_arquivo", "clipboard", "transferencia_cancelada", "desconectado",
      "origem_bloqueada"};
  // The capacity is far above the number of actions, so nothing is dropped and the ring can be
  // compared whole.
  auto trilha = TrilhaAuditoria::com_arquivo(500, arquivo_);
  std::vector<EventoAuditoria> esperados;
  for (std::size_t i = 0; i < acoes.size(); ++i) {
    // The two remainders mix the optional fields: i = 0 has neither, 1 has both, 2 only the origin
    // and 3 only the peer.
    esperados.push_back(evento(i, i % 2 ? std::optional(id(987654321)) : std::nullopt, acoes[i],
                               i % 3 ? std::optional<std::string>("::1") : std::nullopt));
    EXPECT_NE(esperados.back().linha_json()->find(fmt::format("\"acao\":\"{}\"", nomes[i])), std::string::npos);
    ASSERT_TRUE(trilha.registrar(esperados.back()));
  }
  EXPECT_EQ(*TrilhaAuditoria::ler_arquivo(arquivo_), esperados);
  EXPECT_EQ(std::vector(trilha.eventos().begin(), trilha.eventos().end()), esperados);
}

TEST(TrilhaEmMemoria, anel_guarda_os_mais_recentes) {
  // A capacity of 0 acts as 1, so the second event pushes out the first.
  auto um = TrilhaAuditoria::em_memoria(0);
  EXPECT_EQ(um.capacidade(), 1u);
  ASSERT_TRUE(um.registrar(evento(1, std::nullopt, A{A::Visualizou{}})));
  ASSERT_TRUE(um.registrar(evento(2, std::nullopt, A{A::Controlou{}})));
  ASSERT_EQ(um.eventos().size(), 1u);
  EXPECT_EQ(um.eventos().front().em, 2u);

  auto tres = TrilhaAuditoria::em_memoria(3);
  // With room for three, the fourth event drops the first and leaves 2, 3, 4.
  for (std::uint64_t em : {1, 2, 3, 4}) ASSERT_TRUE(tres.registrar(evento(em, std::nullopt, A{A::Desconectado{}})));
  std::vector<std::uint64_t> ems;
  for (const auto& e : tres.eventos()) ems.push_back(e.em);
  EXPECT_EQ(ems, (std::vector<std::uint64_t>{2, 3, 4}));
}

TEST(TrilhaEmMemoria, carimbo_em_segundos_unix) {
  using namespace std::chrono;
  // 999 ms past the second must not round up.
  EXPECT_EQ(segundos_unix(system_clock::time_point{} + seconds(1718000000) + milliseconds(999)), 1718000000u);
  EXPECT_EQ(segundos_unix(system_clock::time_point{} - seconds(5)), 0u);
  // The clock is read before and after, since the stamp made in between can only be bounded, not
  // predicted.
  auto antes = segundos_unix(system_clock::now());
  auto e = EventoAuditoria::novo(id(123456789), std::nullopt, A{A::Autenticado{}});
  EXPECT_GE(e.em, antes);
  EXPECT_LE(e.em, segundos_unix(system_clock::now()));
  EXPECT_EQ(e.peer, id(123456789));
}

TEST_F(Trilha, falha_ao_gravar_mantem_o_evento_na_memoria) {
  // Opening can create the file but not its missing directory, so the append fails with ENOENT
  // while the event stays in the ring.
  auto caminho = pasta_ / "nao-existe" / "auditoria.jsonl";
  auto trilha = TrilhaAuditoria::com_arquivo(5, caminho);
  auto r = trilha.registrar(evento(1, std::nullopt, A{A::Autenticado{}}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().tipo, ConfigError::Tipo::GravacaoDaAuditoria);
  EXPECT_EQ(r.error().texto(), "não foi possível gravar a trilha de auditoria em " + caminho.string() +
                                   ": No such file or directory");
  EXPECT_EQ(trilha.eventos().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(pasta_ / "nao-existe"));
}

// The byte 0xff cannot occur in UTF-8, so the event has no JSON line. registrar still succeeds,
// logs one error and returns before opening the file, which therefore never comes to exist.
TEST_F(Trilha, texto_que_nao_e_utf8_fica_so_na_memoria) {
  std::vector<std::string> erros;
  log::instalar_em_funcao(*log::Filtro::ler("error"), [&](std::string_view l) { erros.emplace_back(l); });
  auto trilha = TrilhaAuditoria::com_arquivo(5, arquivo_);
  EXPECT_TRUE(trilha.registrar(evento(1, std::nullopt, A{A::TransferiuArquivo{"\xff.txt", 1, Direcao::enviado}})));
  // Restored before the checks, as the installed function refers to the local erros and a failed
  // ASSERT would leave the test early.
  log::instalar_na_saida_padrao(log::Filtro::padrao());
  ASSERT_EQ(erros.size(), 1u);
  EXPECT_TRUE(erros[0].ends_with("ERROR qor_session::auditoria: evento de auditoria não serializável foi descartado do arquivo"))
      << erros[0];
  EXPECT_EQ(trilha.eventos().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(arquivo_));
}

TEST_F(Trilha, leitor_tolerante_pula_linhas_ruins_com_um_aviso_cada) {
  const std::string bom = "{\"em\":1,\"peer\":null,\"origem\":null,\"acao\":\"autenticado\"}";
  // In order: an unknown action; em, acao and segundos repeated; an origin that is not UTF-8,
  // since 0x28 cannot follow 0xc3; em missing; a peer given as a number; a peer of eight digits; a
  // negative em; direcao missing; an unknown direcao; text after the object; and a line cut short.
  const std::vector<std::string> ruins = {
      "{\"em\":2,\"peer\":null,\"origem\":null,\"acao\":\"dancou\"}",
      "{\"em\":3,\"em\":4,\"acao\":\"autenticado\"}",
      "{\"em\":3,\"acao\":\"autenticado\",\"acao\":\"controlou\"}",
      "{\"em\":3,\"acao\":\"origem_bloqueada\",\"segundos\":1,\"segundos\":2}",
      "{\"em\":3,\"peer\":null,\"origem\":\"\xc3\x28\",\"acao\":\"autenticado\"}",
      "{\"peer\":null,\"origem\":null,\"acao\":\"autenticado\"}",
      "{\"em\":3,\"peer\":123456789,\"acao\":\"autenticado\"}",
      "{\"em\":3,\"peer\":\"12345678\",\"acao\":\"autenticado\"}",
      "{\"em\":-3,\"acao\":\"autenticado\"}",
      "{\"em\":3,\"acao\":\"clipboard\",\"tipo\":\"texto\",\"bytes\":1}",
      "{\"em\":3,\"acao\":\"clipboard\",\"tipo\":\"texto\",\"bytes\":1,\"direcao\":\"para cima\"}",
      "{\"em\":3,\"acao\":\"autenticado\"} lixo",
      "{\"em\":3,\"peer\":null,\"origem\":null,\"acao\":\"autent",
  };
  // The good line ends in CRLF and is followed by an empty line and one of spaces; none of these
  // may cause a warning.
  std::string texto = bom + "\r\n\n   \n";
  for (const auto& r : ruins) texto += r + "\n";
  // Keys that name nothing are ignored wherever they stand; peer and origin may be left out.
  texto += "{\"x\":[1,{\"y\":2}],\"acao\":\"origem_bloqueada\",\"segundos\":9,\"em\":5,\"z\":null}\n";
  // Also covers blanks around the object and a peer written with dashes, which reads as 123456789.
  texto += "  \t{\"em\":6,\"acao\":\"controlou\",\"peer\":\"123-456-789\"}  ";  // no line feed at the end
  gravar(texto);
  Avisos avisos;
  auto eventos = TrilhaAuditoria::ler_arquivo(arquivo_);
  ASSERT_TRUE(eventos);
  ASSERT_EQ(eventos->size(), 3u);
  EXPECT_EQ((*eventos)[0], evento(1, std::nullopt, A{A::Autenticado{}}));
  EXPECT_EQ((*eventos)[1], evento(5, std::nullopt, A{A::OrigemBloqueada{9}}));
  EXPECT_EQ((*eventos)[2], evento(6, id(123456789), A{A::Controlou{}}));
  auto linhas = avisos.linhas();
  // Equal counts show that each bad line warned once and the blank ones not at all.
  ASSERT_EQ(linhas.size(), ruins.size());
  for (const auto& l : linhas)
    EXPECT_NE(l.find("WARN qor_session::auditoria: linha ilegível na trilha de auditoria, pulando erro=\""),
              std::string::npos)
        << l;
  // Warnings come in file order, so these indexes match those of ruins.
  EXPECT_NE(linhas[0].find("unknown variant `dancou`"), std::string::npos) << linhas[0];
  EXPECT_NE(linhas[1].find("duplicate field `em`"), std::string::npos) << linhas[1];
  EXPECT_NE(linhas[2].find("duplicate field `acao`"), std::string::npos) << linhas[2];
}

// A missing file is an error, but an empty one is a valid trail with no events.
TEST_F(Trilha, arquivo_que_falta_e_erro_de_leitura) {
  auto r = TrilhaAuditoria::ler_arquivo(arquivo_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().tipo, ConfigError::Tipo::Leitura);
  EXPECT_EQ(r.error().caminho, arquivo_);
  gravar("");
  EXPECT_TRUE(TrilhaAuditoria::ler_arquivo(arquivo_)->empty());
}

TEST_F(Trilha, dois_processos_ao_mesmo_tempo_so_deixam_linhas_inteiras) {
  constexpr int kEventos = 300;
  // Long lines, so that a line split into several writes would show.
  auto escrever = [&](char marca) {
    auto trilha = TrilhaAuditoria::com_arquivo(1, arquivo_);
    for (int i = 0; i < kEventos; ++i)
      if (!trilha.registrar(evento(i, std::nullopt, A{A::ConexaoRecusada{std::string(20000, marca)}}))) return 1;
    return 0;
  };
  std::vector<pid_t> filhos;
  for (char marca : {'a', 'b'}) {
    pid_t p = ::fork();
    ASSERT_GE(p, 0);
    // _exit ends the child here, without running the rest of the test or the exit handlers
    // inherited from the parent.
    if (p == 0) ::_exit(escrever(marca));
    filhos.push_back(p);
  }
  // Both writers must have finished, and without error, before the file is read.
  for (pid_t p : filhos) {
    int estado = 0;
    ASSERT_EQ(::waitpid(p, &estado, 0), p);
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
  }
  Avisos avisos;
  auto eventos = TrilhaAuditoria::ler_arquivo(arquivo_);
  ASSERT_TRUE(eventos);
  EXPECT_EQ(eventos->size(), 2u * kEventos);
  EXPECT_TRUE(avisos.linhas().empty());
  int a = 0;
  for (const auto& e : *eventos) {
    const auto& motivo = std::get<A::ConexaoRecusada>(e.acao.v).motivo;
    // Mixed writes could still form valid JSON, so the length and the single repeated letter are
    // checked, not just that the line reads.
    ASSERT_EQ(motivo.size(), 20000u);
    ASSERT_TRUE(motivo == std::string(20000, 'a') || motivo == std::string(20000, 'b'));
    a += motivo[0] == 'a';
  }
  // With 600 events in total, 300 from one writer leaves 300 for the other.
  EXPECT_EQ(a, kEventos);
}

}  // namespace
}  // namespace qor::session
