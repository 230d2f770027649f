// The storage library's anchor: store folders add their classes to this library.
namespace fernwick::storage {
int storageLibraryAnchor = 0;
}
