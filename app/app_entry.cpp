extern "C" int quillmoor_app_placeholder() {
  return 0;
}
