// The GTK message box under a virtual display (xvfb-run): its buttons carry the dialog's words.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/gtk/message_box.hpp"

namespace tolvarium::gtk {
namespace {

std::string label_of(GtkWidget* box, int response) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), response);
    return button == nullptr ? "(none)" : gtk_button_get_label(GTK_BUTTON(button));
}

class MessageBox : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (run under xvfb-run)"; }
};

struct WordsCase {
    MessageButtons buttons;
    const char* accept_label;
    const char* reject_label;
    const char* accept;
    const char* reject;  // "(none)": a single button
};

TEST_F(MessageBox, ButtonsCarryTheDialogsWordsAndNoStockWords) {
    const WordsCase cases[] = {
        {MessageButtons::YesNo, "Yes", "No", "Yes", "No"},
        {MessageButtons::YesNo, "", "", "Sí", "No"},
        {MessageButtons::Ok, "OK", "", "OK", "(none)"},
        {MessageButtons::Ok, "", "", "Aceptar", "(none)"},
        {MessageButtons::OkCancel, "Save_as", "Cancel", "Save_as", "Cancel"},
    };
    for (const auto& c : cases) {
        MessageDialog dialog{"Tolvarium", "¿Seguro?", MessageKind::Warning, c.buttons, c.accept_label, c.reject_label};
        TopLevelWidget box = build_message_box(dialog);
        EXPECT_EQ(label_of(box.get(), GTK_RESPONSE_ACCEPT), c.accept) << c.accept;
        EXPECT_EQ(label_of(box.get(), GTK_RESPONSE_REJECT), c.reject) << c.accept;
        for (int stock : {GTK_RESPONSE_YES, GTK_RESPONSE_NO, GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL}) {
            EXPECT_EQ(label_of(box.get(), stock), "(none)") << c.accept << " has a stock button " << stock;
        }
    }
}

TEST_F(MessageBox, ChoosingAButtonAnswersItsResponse) {
    for (int response : {GTK_RESPONSE_ACCEPT, GTK_RESPONSE_REJECT}) {
        MessageDialog dialog{"Tolvarium", "¿Seguro?", MessageKind::Warning, MessageButtons::YesNo, "Yes", "No"};
        TopLevelWidget box = build_message_box(dialog);
        struct Click {
            GtkWidget* button;
        } click{gtk_dialog_get_widget_for_response(GTK_DIALOG(box.get()), response)};
        g_idle_add(
            [](gpointer data) -> gboolean {
                gtk_button_clicked(GTK_BUTTON(static_cast<Click*>(data)->button));
                return G_SOURCE_REMOVE;
            },
            &click);
        EXPECT_EQ(gtk_dialog_run(GTK_DIALOG(box.get())), response);
    }
}

}  // namespace
}  // namespace tolvarium::gtk
