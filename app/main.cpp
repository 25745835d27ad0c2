#include "ui/qt_application.h"

int main(int argc, char** argv) { return brindle::ui::RunBrindle(argc, argv); }
