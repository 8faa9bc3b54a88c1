// The program tessaron-sstv. Until the window lands it only says what it is.
#include <cstdio>

int main() {
    std::puts("Tessaron SSTV 0.4.2");
    return 0;
}
