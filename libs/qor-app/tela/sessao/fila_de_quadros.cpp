#include "qor-app/tela/sessao/fila_de_quadros.hpp"

#include <cmath>

#include "qor-app/tela/aplicativo.hpp"
#include "qor-base/log.hpp"

namespace qor::app {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kAlvo = "qorbridge";
constexpr auto kAtrasoMaximo = std::chrono::duration_cast<Relogio::duration>(150ms);
constexpr auto kDevolucao = std::chrono::duration_cast<Relogio::duration>(5ms);

void limitar_fila(Aplicativo& app) {
  AbaDeSessao& aba = app.aba_ativa;
  while (aba.quadros_pendentes.size() > kMaximoNaFila) {
    aba.quadros_pendentes.pop_front();
    app.ancora_de_exibicao.reset();
    if (aba.quadros_descartados != UINT64_MAX) ++aba.quadros_descartados;
    std::uint64_t n = aba.quadros_descartados;
    if (n <= 3 || n % 200 == 0)
      QOR_LOG_DEBUG(kAlvo, "fila de exibição cheia; pulei para o presente", log::campo("descartados", n));
  }
}

void ancorar(Aplicativo& app, std::uint32_t carimbo, Relogio::time_point agora) {
  app.ancora_de_exibicao = Aplicativo::Ancora{carimbo, agora};
}

// False: not yet due (a redraw is asked for its instant).
bool na_hora(Aplicativo& app, std::uint32_t carimbo, Relogio::time_point agora, Redesenho& redesenho) {
  if (!app.ancora_de_exibicao) {
    if (app.aba_ativa.quadros_pendentes.size() < 2) {
      redesenho.pedir_ate(agora);
      return false;
    }
    ancorar(app, carimbo, agora);
    return true;
  }
  Aplicativo::Ancora& ancora = *app.ancora_de_exibicao;
  // In 32 bits and signed: a timestamp that wraps still moves forward.
  auto d = static_cast<std::int32_t>(carimbo - ancora.carimbo);
  if (d < 0 || d / 90000.0 > 10.0) {
    ancorar(app, carimbo, agora);
    return true;
  }
  auto alvo = ancora.instante + std::chrono::duration_cast<Relogio::duration>(
                                    std::chrono::nanoseconds(std::int64_t{d} * 100000 / 9));
  if (agora < alvo) {
    redesenho.pedir_ate(alvo);
    return false;
  }
  Relogio::duration atraso = agora - alvo;
  if (atraso > kAtrasoMaximo) {
    ancorar(app, carimbo, agora);
    app.correcao_de_atraso = {};
    app.ultima_devolucao.reset();
  } else if (atraso > Relogio::duration::zero()) {
    Relogio::duration passo = std::min(atraso, std::max(kAtrasoMaximo - app.correcao_de_atraso, Relogio::duration{}));
    if (passo > Relogio::duration::zero()) {
      app.correcao_de_atraso += passo;
      ancora.instante += passo;
    }
  } else if (app.correcao_de_atraso > Relogio::duration::zero() &&
             (!app.ultima_devolucao || agora - *app.ultima_devolucao >= 5s)) {
    Relogio::duration passo = std::min(app.correcao_de_atraso, kDevolucao);
    app.correcao_de_atraso -= passo;
    ancora.instante -= passo;
    app.ultima_devolucao = agora;
  }
  return true;
}

void mostrar(Aplicativo& app) {
  AbaDeSessao& aba = app.aba_ativa;
  viewer::ImagemParaTela imagem = std::move(aba.quadros_pendentes.front());
  aba.quadros_pendentes.pop_front();
  bool mais_proximo = ampliar_pelo_mais_proximo(app.escala_exibida);
  if (aba.textura)
    aba.textura->substituir(imagem.largura, imagem.altura, imagem.rgba, mais_proximo);
  else if (app.texturas)
    aba.textura.emplace(app.texturas, app.texturas->criar(imagem.largura, imagem.altura, imagem.rgba, mais_proximo),
                        imagem.largura, imagem.altura);
  aba.tamanho_do_quadro = Tamanho{imagem.largura, imagem.altura};
  ++aba.quadros_no_intervalo;
  app.bytes_de_video_no_intervalo += imagem.bytes;
}

}  // namespace

bool ampliar_pelo_mais_proximo(float escala) {
  return escala >= 1.999f && std::fabs(escala - std::round(escala)) < 0.01f;
}

void mostrar_quadro_da_vez(Aplicativo& app, Relogio::time_point agora, Redesenho& redesenho) {
  limitar_fila(app);
  AbaDeSessao& aba = app.aba_ativa;
  if (aba.quadros_pendentes.empty()) return;
  if (!na_hora(app, aba.quadros_pendentes.front().carimbo, agora, redesenho)) return;
  mostrar(app);
  if (!aba.quadros_pendentes.empty()) redesenho.pedir_ate(agora);
}

}  // namespace qor::app
