/*
 * Hands argc and argv to app::Main and exits with its return value.
 */
#include "app/main.h"

int main(int argc, char** argv) { return zindlebot::app::Main(argc, argv); }
