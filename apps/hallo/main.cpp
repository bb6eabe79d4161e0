#include <cstdio>

int main() {
    std::puts("hallo: noch nicht verfügbar.");
    return 0;
}
