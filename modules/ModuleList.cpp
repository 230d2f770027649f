// The module library's anchor: module folders add their classes to this library.
namespace fernwick::modules {
int moduleLibraryAnchor = 0;
}
