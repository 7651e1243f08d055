/*
 * Checks how the signalling types are read from JSON and written back to it. Most tests hand
 * conferir a table of inputs, each paired with the value it must give or the exact message it must
 * fail with, and conferir runs them through json::ler_texto. Writing is compared with exact
 * strings apart from the tables, because several inputs can lead to one value. The last test
 * leaves JSON aside and covers how TextoSecreto copies, compares, moves and shows itself.
 */
#include "qor-proto/sinalizacao_tipos.hpp"

#include <gtest/gtest.h>

namespace qor::proto {
namespace {

// Both members are views and own nothing; the tables fill them from string literals, which outlive
// the run.
struct Caso {
  std::string_view entrada;
  std::string_view erro;  // empty: it reads
};

// T is named at each call because nested braces give the compiler nothing to deduce it from. In
// rows that must fail, the second half of the pair is an unused filler, written {}.
template <class T>
void conferir(std::initializer_list<std::pair<Caso, T>> casos) {
  for (const auto& [c, esperado] : casos) {
    auto r = json::ler_texto<T>(c.entrada);
    if (c.erro.empty()) {
      // A failed ASSERT returns from conferir alone: the rest of this table is skipped, but the
      // calling test goes on to its next statement.
      ASSERT_TRUE(r) << c.entrada << ": " << r.error().texto();
      EXPECT_EQ(*r, esperado) << c.entrada;
    } else {
      ASSERT_FALSE(r) << c.entrada;
      EXPECT_EQ(r.error().mensagem, c.erro) << c.entrada;
    }
  }
}

// A variant may be a bare string or a map with exactly one key whose value is null or {}. Names
// match by exact case, so "QUIC" is unknown.
TEST(TiposDeSinalizacao, valores_de_nome_em_string_ou_mapa_de_uma_chave) {
  conferir<TransportKind>({
      {{R"("quic")", ""}, TransportKind::Quic},
      {{R"("webrtc")", ""}, TransportKind::Webrtc},
      {{R"({"quic":null})", ""}, TransportKind::Quic},
      {{R"({"quic":{}})", ""}, TransportKind::Quic},
      {{R"({"quic":1})", "invalid type: integer `1`, expected unit"}, {}},
      {{R"({"quic":[]})", "invalid type: sequence, expected unit"}, {}},
      {{R"({"quic":{"a":1}})", "invalid type: map, expected unit"}, {}},
      {{R"({})", "invalid value: map, expected map with a single key"}, {}},
      {{R"({"quic":null,"webrtc":null})", "invalid value: map, expected map with a single key"}, {}},
      {{R"("QUIC")", "unknown variant `QUIC`, expected `webrtc` or `quic`"}, {}},
      {{"5", "invalid type: integer `5`, expected string or map"}, {}},
      {{"null", "invalid type: null, expected string or map"}, {}},
      {{"true", "invalid type: boolean `true`, expected string or map"}, {}},
      {{R"(["quic"])", "invalid type: sequence, expected string or map"}, {}},
  });
  // The message changes with the number of variants: two are joined by "or", as for TransportKind,
  // while these four follow "one of".
  conferir<CloseReason>({
      {{R"({"requested":null})", ""}, CloseReason::Requested},
      {{R"("peer_gone")", ""}, CloseReason::PeerGone},
      {{R"("peer-gone")",
        "unknown variant `peer-gone`, expected one of `requested`, `rejected`, `peer_gone`, `timeout`"},
       {}},
  });
  conferir<CodecKind>(
      {{{R"("h264")", ""}, CodecKind::H264}, {{R"("H264")", "unknown variant `H264`, expected `vp8` or `h264`"}, {}}});
  EXPECT_EQ(json::escrever_texto(std::vector{CodecKind::Vp8, CodecKind::H264}), R"(["vp8","h264"])");
  EXPECT_EQ(json::escrever_texto(CloseReason::PeerGone), R"("peer_gone")");
}

// Unlike the enums above, an unfamiliar name reads as Desconhecido instead of failing. The shape
// is still enforced: {"algo_novo":1} and a map with two keys are refused.
TEST(TiposDeSinalizacao, codigo_de_erro_desconhecido_le_como_desconhecido) {
  conferir<ErrorCode>({
      {{R"("peer_offline")", ""}, ErrorCode::PeerOffline},
      {{R"("conta_necessaria")", ""}, ErrorCode::ContaNecessaria},
      {{R"("algo_novo")", ""}, ErrorCode::Desconhecido},
      {{R"("Peer_offline")", ""}, ErrorCode::Desconhecido},
      {{R"({"algo_novo":null})", ""}, ErrorCode::Desconhecido},
      {{R"({"algo_novo":{}})", ""}, ErrorCode::Desconhecido},
      {{R"({"algo_novo":1})", "invalid type: integer `1`, expected unit"}, {}},
      {{R"({"a":null,"b":null})", "invalid value: map, expected map with a single key"}, {}},
      {{"3", "invalid type: integer `3`, expected string or map"}, {}},
  });
  EXPECT_EQ(json::escrever_texto(ErrorCode::UnsupportedVersion), R"("unsupported_version")");
  // The unfamiliar name is not kept: "algo_novo" reads as Desconhecido, which writes as
  // "desconhecido".
  EXPECT_EQ(json::escrever_texto(ErrorCode::Desconhecido), R"("desconhecido")");
}

// In the array form, position selects the field in the order of the written object below, so
// [true] sets somente_visualizacao and the fifth element sets proibir_audio. Missing trailing
// elements keep their defaults, while a seventh is an error.
TEST(TiposDeSinalizacao, politicas_em_objeto_ou_array) {
  Politicas so_audio;
  so_audio.proibir_audio = true;
  Politicas so_visualizacao;
  so_visualizacao.somente_visualizacao = true;
  conferir<Politicas>({
      {{"{}", ""}, Politicas{}},
      {{R"({"proibir_audio":true,"desconhecida":[1]})", ""}, so_audio},
      {{"[true]", ""}, so_visualizacao},
      {{"[]", ""}, Politicas{}},
      {{"[false,false,false,false,true,false]", ""}, so_audio},
      {{R"({"proibir_audio":null})", "invalid type: null, expected a boolean"}, {}},
      {{R"({"proibir_audio":true,"proibir_audio":true})", "duplicate field `proibir_audio`"}, {}},
      {{"[true,true,true,true,true,true,true]", "invalid length 7, expected 6 elements in sequence"}, {}},
      {{"[1]", "invalid type: integer `1`, expected a boolean"}, {}},
      {{R"("x")", "invalid type: string \"x\", expected struct Politicas"}, {}},
  });
  EXPECT_EQ(json::escrever_texto(Politicas{}),
            R"({"somente_visualizacao":false,"exigir_aprovacao":false,"proibir_arquivos":false,)"
            R"("proibir_clipboard":false,"proibir_audio":false,"so_da_organizacao":false})");
}

// Only urls is required; username and credential may be absent or null. In the array form the
// outer brackets are the server and the inner ones its urls, so [] fails for lack of urls.
TEST(TiposDeSinalizacao, servidor_ice) {
  IceServer um{{"stun:a"}, {}, {}};
  IceServer completo{{"turn:a", "turn:b"}, "u", TextoSecreto("c")};
  conferir<IceServer>({
      {{R"({"urls":[]})", ""}, IceServer{}},
      {{R"({"urls":[],"username":null,"credential":null,"outra":1})", ""}, IceServer{}},
      {{R"([["stun:a"]])", ""}, um},
      {{R"([["turn:a","turn:b"],"u","c"])", ""}, completo},
      {{R"({"username":"u"})", "missing field `urls`"}, {}},
      {{R"({"urls":"stun:a"})", "invalid type: string \"stun:a\", expected a sequence"}, {}},
      {{R"({"urls":[],"urls":[]})", "duplicate field `urls`"}, {}},
      {{"[]", "invalid length 0, expected struct IceServer with 3 elements"}, {}},
      {{R"([[],null,null,1])", "invalid length 4, expected 3 elements in sequence"}, {}},
  });
  // Empty optional fields are left out of the output, not written as null.
  EXPECT_EQ(json::escrever_texto(um), R"({"urls":["stun:a"]})");
  EXPECT_EQ(json::escrever_texto(completo), R"({"urls":["turn:a","turn:b"],"username":"u","credential":"c"})");
}

TEST(TiposDeSinalizacao, numero_de_sessao) {
  // The largest 64-bit value must pass both ways digit for digit; a trip through a double would
  // round it.
  EXPECT_EQ(json::escrever_texto(SessionId{18446744073709551615u}), "18446744073709551615");
  EXPECT_EQ(json::ler_texto<SessionId>("18446744073709551615")->valor, 18446744073709551615u);
  // The last case is one above the largest u64. The reader then takes it as a floating point
  // number, which is why the message names that type and shows ".0".
  for (auto [entrada, erro] : {
           Caso{R"("7")", "invalid type: string \"7\", expected u64"},
           Caso{"-1", "invalid value: integer `-1`, expected u64"},
           Caso{"1.5", "invalid type: floating point `1.5`, expected u64"},
           Caso{"18446744073709551616", "invalid type: floating point `18446744073709551616.0`, expected u64"},
       }) {
    auto r = json::ler_texto<SessionId>(entrada);
    ASSERT_FALSE(r) << entrada;
    EXPECT_EQ(r.error().mensagem, erro);
  }
}

TEST(TextoSecreto, copia_compara_e_nao_se_mostra) {
  TextoSecreto a("0011223344556677");
  TextoSecreto b = a;
  EXPECT_EQ(a, b);
  EXPECT_NE(a, TextoSecreto("0011223344556678"));
  // A strict prefix must differ as well, which exercises the length check ahead of the content
  // comparison.
  EXPECT_NE(a, TextoSecreto("001122334455667"));
  TextoSecreto c = std::move(b);
  EXPECT_EQ(c.texto(), "0011223344556677");
  EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move): moving zeroes the source
  EXPECT_EQ(a.depuracao(), "<redigida>");
}

}  // namespace
}  // namespace qor::proto
