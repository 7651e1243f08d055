#pragma once
// A test of a real window: its own Xvfb, DISPLAY pointing at it, and the
// way to find the window "Qor Bridge" and give it the focus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "qor-app/tela/testes/tela_x11.hpp"
#include "qor-x11/testes/xvfb.hpp"

namespace qor::app::testes {

class JanelaSobXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    auto x = x11::teste::Xvfb::iniciar();
    ASSERT_TRUE(x) << x.error();
    xvfb_.emplace(std::move(*x));
    setenv("DISPLAY", xvfb_->nome().c_str(), 1);
  }
  // Finds the window and gives it the focus: the toolkit's GLFW backend
  // reads the pointer only while the window has it.
  std::string achar_e_focar() {
    std::string id = saida_de(xvfb_->nome(), "xdotool search --sync --name '^Qor Bridge$'");
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(xvfb_->executar({"xdotool", "windowfocus", "--sync", id}).value_or(-1), 0);
    return id;
  }
  int xdotool(std::vector<std::string> argv) {
    argv.insert(argv.begin(), "xdotool");
    return xvfb_->executar(argv).value_or(-1);
  }
  std::optional<x11::teste::Xvfb> xvfb_;
};

}  // namespace qor::app::testes
