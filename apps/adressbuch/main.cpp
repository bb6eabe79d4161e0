#include <cstdio>

int main() {
    std::puts("adressbuch: noch nicht verfügbar.");
    return 0;
}
