#pragma once
// What the session view's tests stand on: textures kept in memory, and the
// viewer session's side of a tab taken from the AbrirSessao the window
// loop would have received.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <memory>
#include <optional>
#include <vector>

#include "qor-app/tela/aplicativo.hpp"
#include "qor-app/tela/sessao/abrir_aba.hpp"
#include "qor-app/tela/sessao/texturas.hpp"

namespace qor::app::testes {

class TexturasFalsas : public Texturas {
 public:
  struct Envio {
    std::uint64_t id;
    std::uint32_t largura, altura;
    std::uint8_t primeiro_byte;
    bool mais_proximo;
    bool nova;
  };
  std::uint64_t criar(std::uint32_t l, std::uint32_t a, std::span<const std::uint8_t> rgba, bool mp) override {
    std::uint64_t id = ++ultima;
    vivas.insert(id);
    envios.push_back({id, l, a, rgba.empty() ? std::uint8_t{0} : rgba[0], mp, true});
    return id;
  }
  void substituir(std::uint64_t id, std::uint32_t, std::uint32_t, std::uint32_t l, std::uint32_t a,
                  std::span<const std::uint8_t> rgba, bool mp) override {
    envios.push_back({id, l, a, rgba.empty() ? std::uint8_t{0} : rgba[0], mp, false});
  }
  void apagar(std::uint64_t id) override { vivas.erase(id); }

  std::uint64_t ultima = 0;
  std::set<std::uint64_t> vivas;
  std::vector<Envio> envios;
};

// The viewer session of one tab, as the window loop would start it.
struct SessaoFalsa {
  std::optional<Remetente<viewer::EventoDaSessao>> eventos;
  std::optional<Receptor<proto::InputEvent>> entrada;
  std::optional<Receptor<viewer::ComandoDaSessao>> comandos;
  std::shared_ptr<std::atomic<bool>> mudo;
  proto::PeerId peer;
  std::string servidor;
  std::string senha;
  bool com_segredo = false;

  bool enviar(viewer::EventoDaSessao e) { return eventos->tentar_enviar(std::move(e)) == ResultadoDoEnvio::Enviado; }
  std::vector<proto::InputEvent> entradas() {
    std::vector<proto::InputEvent> v;
    while (auto e = entrada->tentar_receber()) v.push_back(std::move(*e));
    return v;
  }
  std::vector<viewer::ComandoDaSessao> comandos_recebidos() {
    std::vector<viewer::ComandoDaSessao> v;
    while (auto c = comandos->tentar_receber()) v.push_back(std::move(*c));
    return v;
  }
  // The tab dropped its ends.
  bool canais_fechados() {
    auto e = entrada->receber_sem_esperar();
    return !eventos->receptor_vivo() && !e && e.error() == SemMensagem::Encerrado;
  }
};

// A window record with its loop's command channel held by the test, and no
// display (so the capture threads cannot start and say so).
struct AplicativoDeTeste {
  AplicativoDeTeste() {
    ::unsetenv("DISPLAY");
    auto [tx, rx] = criar_canal_entre_threads<ComandoDaJanela>();
    app.comandos.emplace(std::move(tx));
    comandos.emplace(std::move(rx));
    app.texturas = texturas;
  }

  // Opens a tab for the peer and takes the session's side of it.
  SessaoFalsa abrir(std::uint32_t id) {
    abrir_aba_de_sessao(app, *proto::PeerId::novo(id));
    return receber();
  }
  SessaoFalsa receber() {
    SessaoFalsa s;
    auto c = comandos->tentar_receber();
    EXPECT_TRUE(c.has_value());
    if (!c) return s;
    auto* a = std::get_if<comando_da_janela::AbrirSessao>(&*c);
    EXPECT_NE(a, nullptr);
    if (!a) return s;
    s.eventos.emplace(std::move(a->eventos));
    s.entrada.emplace(std::move(a->entrada));
    s.comandos.emplace(std::move(a->comandos));
    s.mudo = a->mudo;
    s.peer = a->peer;
    s.servidor = a->servidor;
    s.senha = a->senha.texto();
    s.com_segredo = a->segredo.has_value();
    return s;
  }

  std::shared_ptr<TexturasFalsas> texturas = std::make_shared<TexturasFalsas>();
  std::optional<Receptor<ComandoDaJanela>> comandos;
  Aplicativo app;
};

inline viewer::ImagemParaTela imagem(std::uint32_t largura, std::uint32_t altura, std::uint32_t carimbo,
                                     std::uint8_t cor = 0) {
  viewer::ImagemParaTela i;
  i.largura = largura;
  i.altura = altura;
  i.carimbo = carimbo;
  i.bytes = 1000;
  i.rgba.assign(std::size_t{largura} * altura * 4, cor);
  return i;
}

}  // namespace qor::app::testes
